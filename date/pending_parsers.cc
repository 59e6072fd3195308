// Stand-ins for the date parsers until libtessel has them: every text is
// rejected, so the program builds and its other paths can run.
#include "tessel.h"

extern "C" int32_t get_date(const char*, const struct date_reference*) { return -1; }
extern "C" int32_t posixtime(const char*) { return -1; }
