#include "tunlaBaseForm.h"
