#include "tunlaAlbumList.h"
