// `tavl render IN... --out-dir DIR`: many files with the same settings, on several workers.
#pragma once
#include "cli/RenderJob.h"

namespace tavl {

// Renders every input (a folder stands for the sound files in it) into --out-dir on -j workers,
// each with its own plug-in instance. Prints a table (or one JSON object per file) and returns
// 1 when any file failed.
int renderBatch(const Args& args, const RenderRequest& request, bool json);

}  // namespace tavl
