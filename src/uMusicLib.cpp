#include "uMusicLib.h"
