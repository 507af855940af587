#pragma once

/// state-position-write-cpu-vs-synced: the processor time of one write of a song's position
/// beside the state file, against one synced write of the whole state file, as the state's thread
/// makes each once every 5 s while a song plays; their wall times alongside.
void StateWriteBench();
