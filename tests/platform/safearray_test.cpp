// One-dimensional SAFEARRAYs: layout, data access with its lock count, and
// destruction.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/oleauto.h"

namespace {

// Returns null when creation is refused. Otherwise the caller owns the array and has to destroy
// it.
SAFEARRAY* CreateBytes(ULONG count, LONG lowerBound = 0) {
  SAFEARRAYBOUND bound = {count, lowerBound};
  return SafeArrayCreate(VT_UI1, 1, &bound);
}

TEST(SafeArray, ByteArrayHasItsBoundsAndZeroedData) {
  // Five elements from lower bound 3, so the valid indexes are 3 to 7. The bound changes the
  // numbering, not the size of the data.
  SAFEARRAY* array = CreateBytes(5, 3);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->cDims, 1);
  EXPECT_EQ(array->cbElements, 1u);
  EXPECT_EQ(array->cLocks, 0u);
  EXPECT_EQ(array->rgsabound[0].cElements, 5u);
  EXPECT_EQ(array->rgsabound[0].lLbound, 3);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  // Access hands out the array's own storage and not a copy, so the bytes written below are still
  // there after the access ends.
  ASSERT_EQ(data, array->pvData);
  const unsigned char zeros[5] = {};
  EXPECT_EQ(std::memcmp(data, zeros, 5), 0);
  std::memcpy(data, "\x01\x02\x03\x04\x05", 5);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(std::memcmp(array->pvData, "\x01\x02\x03\x04\x05", 5), 0);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, EmptyArrayStillHasData) {
  SAFEARRAY* array = CreateBytes(0);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->rgsabound[0].cElements, 0u);
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
  // Even with no elements the pointer is not null, so a caller can treat null as a failure.
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, LockedArrayCannotBeDestroyed) {
  SAFEARRAY* array = CreateBytes(2);
  ASSERT_NE(array, nullptr);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  // Accesses nest: each one adds a lock and needs its own release.
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  EXPECT_EQ(array->cLocks, 2u);
  // The refusal leaves the array intact, with one lock still to go after the next release.
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  // One release too many is reported and does not push the count below zero, or the destruction
  // below would be refused.
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, RefusesShapesItDoesNotHold) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  // Only one dimension is supported, with bounds given and a plain number type. Two dimensions,
  // none, missing bounds, strings and VT_EMPTY each give null.
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, bounds), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, bounds), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, nullptr), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, bounds), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, bounds), nullptr);
}

TEST(SafeArray, ElementSizeFollowsTheType) {
  // VT_BOOL takes two bytes because a VARIANT_BOOL is a 16-bit number.
  const struct {
    VARTYPE type;
    ULONG size;
  } cases[] = {{VT_I1, 1}, {VT_I2, 2}, {VT_BOOL, 2}, {VT_UI4, 4}, {VT_INT, 4}, {VT_I8, 8}, {VT_UI8, 8}};
  for (const auto& c : cases) {
    SAFEARRAYBOUND bound = {3, 0};
    SAFEARRAY* array = SafeArrayCreate(c.type, 1, &bound);
    ASSERT_NE(array, nullptr) << c.type;
    EXPECT_EQ(array->cbElements, c.size) << c.type;
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  }
}

TEST(SafeArray, CopyIsIndependentOfTheOriginal) {
  SAFEARRAY* array = CreateBytes(3, 1);
  ASSERT_NE(array, nullptr);
  std::memcpy(array->pvData, "abc", 3);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->pvData, array->pvData);
  EXPECT_EQ(copy->rgsabound[0].cElements, 3u);
  EXPECT_EQ(copy->rgsabound[0].lLbound, 1);
  EXPECT_EQ(std::memcmp(copy->pvData, "abc", 3), 0);
  // The original goes first; if the two shared storage, destroying the copy afterwards would free
  // it twice.
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArray, NullArguments) {
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
  EXPECT_EQ(SafeArrayUnaccessData(nullptr), E_INVALIDARG);
  // Destroying null succeeds and does nothing, unlike the two calls above, so cleanup code needs
  // no check.
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

}  // namespace
