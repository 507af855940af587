#include "platform/ListBox.h"
