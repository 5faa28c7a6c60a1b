// Included by every header of the layer but platform/Platform.h: outside the
// layer (and the tests of its internals, built with ZUN_PLATFORM_INTERNALS),
// such a header is reached only through platform/Platform.h, so that the
// library cannot come to depend on one backend's private names.
#if !defined(ZUN_INSIDE_PLATFORM_H) && !defined(ZUN_PLATFORM_INTERNALS)
#error "the platform layer is reached through platform/Platform.h only"
#endif
