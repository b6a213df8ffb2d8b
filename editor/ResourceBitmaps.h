// Where the toolkit's bitmaps come from: the pictures built into the library, by id.
#pragma once

// Registers the library's own bitmaps with the toolkit (once; any later call does nothing).
void installResourceBitmaps();
