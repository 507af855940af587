#include "TVButton.h"
