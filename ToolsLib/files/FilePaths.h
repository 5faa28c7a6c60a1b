// Paths and directories. Every function takes a UTF-8 path and normalises it
// first.
#pragma once
#include "platform/Platform.h"
#include "text/ZunString.h"

// The path with the platform's separator: every '\' becomes '/'.
CZunString NormalizePath(const char* path);

// The path's UTF-16 form, zero-terminated, for the system's file calls.
// Characters beyond 16 bits become surrogate pairs, so that every name
// reaches the system unchanged.
CZunString WidePath(const CZunString& normalized);

// The system's attribute word; INVALID_FILE_ATTRIBUTES when nothing is there.
win::DWORD GetAttributes(const char* path);

// True when the path opens as a file for reading.
bool FileExists(const char* path);

// True when the path is a directory afterwards.
bool MakeDir(const char* path);

// MakeDir, making the missing parents first.
bool MakeDirs(const char* path);
