// The chapters of the QuickTime chapter track that a movie walk took out of
// the track list (box/chapter_track.h): one per sample, starting at the
// sample's presentation time, titled by its text.
#pragma once

#include "box/open_context.h"

// Appends the waiting chapter track's chapters, at most kMaxChapters, and
// lets go of the track. Run right after the movie walk, while the cursor's
// window may still hold the titles: those cost no read. Without seeks no
// title is read from the file, so the track gives chapters only when the
// window holds all of them.
void ReadChapterTrackTitles(OpenContext& state);
