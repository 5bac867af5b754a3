// The tag scanner: cuts the input at line ends and at the six tags that
// matter to the split, and hands the pieces to the splitter's actions
// (splitter/splitter_state.h). SplitInput (driver/driver.cpp) calls it once
// a run.
//
// REQUIRES: the run's state made (StartSplit) and its list file open.
//
// Thread-safety: the main thread only, as the actions it calls.
// Fatal end: not called from it; the scan raises through IoCheck and the
// actions, and "Out of memory" where a stretch does not fit.
#pragma once

#include "runtime/text_file.h"

// Splits what `input` (open for reading) holds, from its start to its end
// or to a line that starts with 0x1A, load by load. The scanner is no XML
// parser: it finds its tags anywhere, in any letter case (a to z only),
// wherever they stand whole within a line.
void SplitStream(TextFile& input);
