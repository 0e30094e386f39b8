#include <gtest/gtest.h>
TEST(BusRideEndToEnd, Placeholder) {}
