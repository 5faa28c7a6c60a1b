// The usual printf conversions, handed to the C library one piece at a time.
#pragma once
#include <cstdarg>

#include "text/FormatScratch.h"
#include "text/FormatConversion.h"
#include "text/GrowBuffer.h"

// True for the letters handed to the C library (with the modifier z, the
// letter that follows it): d i o u x X, e E f g G, p.
bool IsDelegated(const CZunFormatConversion& spec);
// Takes the value from `args` and appends its text, built in the scratch
// buffer (nothing when the scratch buffer cannot be had).
void AppendDelegated(CZunGrowBuffer& out, const CZunFormatConversion& spec, va_list* args, CZunScratchLease& scratch);
