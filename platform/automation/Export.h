#pragma once
// Symbols that cross library boundaries: exported classes, interfaces shared between
// libraries (their type information must be one per process) and library entry points.
#define LUMORI_EXPORT __attribute__((visibility("default")))
