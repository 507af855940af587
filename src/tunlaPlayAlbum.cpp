#include "tunlaPlayAlbum.h"
