#include "driver/romburn.h"
