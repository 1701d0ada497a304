/*
 * Tests the flat index that DataContainXD_c and DataContain2D_c compute for each ordering code
 * given first to their constructors. It also covers the code-33 error raised by Index for an
 * ordering the container does not handle, zeroed elements, and null data for empty or negative
 * sizes. Element counts that overflow the int32_t indices are refused as code-40 grid size errors,
 * and CheckGridPoints gives the same verdict on its own.
 */
#include "vuvudod/scene/datacontain.h"

#include "tests/twclib/stubs/twstubs.h"

#include <gtest/gtest.h>

#include <string>

TEST(DataContain, ThreeDimensionalIndexByOrdering) {
  struct Case {
    int ordering, i, j, k, want;
  };
  // For a 2 x 3 x 4 grid, ordering 2 gives i + 2j + 6k, so (0,1,0) is 2 and (0,0,1) is 6. Ordering
  // 3 gives 3i + j + 6k, so (1,0,0) is 3 and (1,2,0) is 5. The corner (1,2,3) is 23 under both.
  const Case cases[] = {
      {2, 1, 2, 3, 23}, {3, 1, 2, 3, 23}, {2, 1, 0, 0, 1}, {3, 1, 0, 0, 3},
      {2, 0, 0, 1, 6},  {3, 0, 1, 0, 1},  {2, 0, 1, 0, 2}, {3, 1, 2, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ordering " << c.ordering << " (" << c.i << "," << c.j << "," << c.k
                                    << ")");
    DataContainXD_c<float> grid(c.ordering, 2, 3, 4);
    EXPECT_EQ(grid.Index(c.i, c.j, c.k), c.want);
    // The call operator returns a pointer to the element, at GetData() plus the same index.
    EXPECT_EQ(grid(c.i, c.j, c.k), grid.GetData() + c.want);
  }
}

TEST(DataContain, TwoDimensionalIndexByOrdering) {
  struct Case {
    int ordering, i, j, want;
  };
  // For 3 x 5, ordering 0 gives 5i + j and ordering 1 gives i + 3j, so (1,0) is 5 or 1, while
  // (2,4) is 14 under both.
  const Case cases[] = {{0, 2, 4, 14}, {1, 2, 4, 14}, {0, 1, 0, 5}, {1, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ordering " << c.ordering);
    DataContain2D_c<unsigned char> work(c.ordering, 3, 5);
    EXPECT_EQ(work.Index(c.i, c.j), c.want);
  }
}

TEST(DataContain, UnknownOrderingIsCode33WithTheSourcePosition) {
  // Construction with ordering 1 succeeds. The error comes only from Index, and its message
  // carries the header's name.
  DataContainXD_c<Point3f> three(1, 2, 2, 2);
  try {
    three.Index(0, 0, 0);
    FAIL() << "no error";
  } catch (const DataOrderingError_c& e) {
    EXPECT_EQ(e.GetCode(), 33);
    const std::string text(e.GetMessage());
    EXPECT_NE(text.find("Unknown data ordering (1) in DataContainXD_c"), std::string::npos) << text;
    EXPECT_NE(text.find("datacontain.h"), std::string::npos) << text;
  }
  DataContain2D_c<Point3f> two(2, 2, 2);
  EXPECT_THROW(two.Index(0, 0), DataOrderingError_c);
}

TEST(DataContain, PointsAreConstructedAndEmptyContainersHoldNothing) {
  // A 2 x 1 x 3 block holds 6 points, each constructed with zero coordinates.
  DataContainXD_c<Point3f> points(2, 2, 1, 3);
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(points.GetData()[n].x, 0.0f);
    EXPECT_EQ(points.GetData()[n].z, 0.0f);
  }
  EXPECT_EQ(points.GetNX(), 2);
  EXPECT_EQ(points.GetNZ(), 3);
  DataContainXD_c<float> empty(2, 4, 0, 3);
  EXPECT_EQ(empty.GetData(), nullptr);
  DataContainXD_c<float> negative(2, -4, 2, 3);
  EXPECT_EQ(negative.GetData(), nullptr);
  // The fourth record's last byte is zero, so records come zeroed as well.
  DataContain2D_c<DataRecord36> records(0, 2, 2);
  EXPECT_EQ(records.GetData()[3].bytes[35], 0);
}

TEST(DataContain, ASizeBeyondTheAddressSpaceIsTheAllocationError) {
  EXPECT_THROW((DataContainXD_c<Point3f>(2, 0x7fffffff, 0x7fffffff, 0x7fffffff)), Memory_Alloc);
}

// Past 2147483647 elements the int32_t indices would wrap: such blocks are
// code 40 ("Unable to build DataGrid"), before anything is allocated; the
// largest count of each dimension alone still fits.
TEST(DataContain, CountsPastTheLargestIndexAreGridSizeErrors) {
  struct Case {
    int32_t nx, ny, nz;
    bool refused;
  };
  // The products are 65536 x 32768 = 2147483648 and 46341 x 46341 = 2147488281, both past
  // 2147483647, and 2 x 1024 x 1048576 = 2147483648. 1290 cubed = 2146689000 just fits, as does
  // 2147483647 in one dimension.
  const Case cases[] = {
      {65536, 32768, 1, true},   {46341, 46341, 1, true},   {2, 1024, 1048576, true},
      {1, 1, 0x7fffffff, false}, {0x7fffffff, 1, 1, false}, {1290, 1290, 1290, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.nz);
    if (c.refused) {
      try {
        DataContainXD_c<float> grid(2, c.nx, c.ny, c.nz);
        ADD_FAILURE() << "allocated";
      } catch (const GridSizeError_c& e) {
        EXPECT_EQ(e.GetCode(), 40);
      }
      // The 2D form refuses the same count with ny and nz folded into one dimension; that product
      // still fits an int.
      EXPECT_THROW((DataContain2D_c<float>(1, c.nx, c.ny * c.nz)), GridSizeError_c);
    } else {
      // Accepted sizes go only through CheckGridPoints, so no block of that size is allocated.
      EXPECT_NO_THROW(CheckGridPoints("g", c.nx, c.ny, c.nz));
    }
  }
  try {
    CheckGridPoints("wind", 65536, 65536, 1);
    ADD_FAILURE() << "passed";
  } catch (const GridSizeError_c& e) {
    EXPECT_EQ(std::string(static_cast<const char*>(e.GetMessage())),
              "Unable to build DataGrid: 'wind' has 65536 x 65536 x 1 points, more than 2147483647");
  }
}
