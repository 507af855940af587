#include "tunlaMainForm.h"
