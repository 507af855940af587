#pragma once

/// The album grid at scale: an artist of 1,000 albums with real-sized covers (peak memory, bind
/// time against the same artist without covers) and a key pressed while a page of very large
/// covers comes up. Needs the program's screens made and the album grid able to show.
void GridScaleBench();
