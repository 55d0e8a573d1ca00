// The tinstall program end to end: placeholder, filled in below.
#include <gtest/gtest.h>
