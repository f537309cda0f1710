#pragma once

#include "timeline/Segments.h"

// The parts of the video between the segments, in timeline order, so that an export keeps everything but
// what was marked. No segments gives the whole video; a gap shorter than min_length (in percent, less
// than a picture) is no part. Overlapping segments count as their union.
Segment_List Inverted_Segments(const Segment_List &segments, float min_length = 0.0f);
