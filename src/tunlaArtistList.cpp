#include "tunlaArtistList.h"
