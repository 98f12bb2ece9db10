/*
 * One inline function, so several source files can include it.
 */
#pragma once
inline int lowValue() { return 1; }
