/*
 * Checks two pure mappings from errno values, with no file touched: one to the DOS error number a
 * program reports, the other to the outcome of a lock attempt. Both tests walk a table of literal
 * rows and call the mapping once for each row. The rows share no state, so their order does not
 * matter and a new case is one more row.
 */
#include "platform/error_numbers.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qz {

namespace {

struct ErrnoCase {
  int errnoValue;
  IoOperation operation;
  // Separates two meanings of ENOENT: an open gives 2 when the directory exists and 3 when it does
  // not.
  bool directoryExists;
  int expected;
};

TEST(ErrorNumbers, MapsEachErrnoToTheDosNumberOfTheSameFailure) {
  // The operation matters as well as the errno: EIO is 161 for an open, a read or a search, but
  // 160 for a write or a close.
  const ErrnoCase cases[] = {
      {0, IoOperation::open, true, 0},         {ENOENT, IoOperation::open, true, 2},
      {ENOENT, IoOperation::open, false, 3},   {ENOENT, IoOperation::create, false, 3},
      {ENOTDIR, IoOperation::open, true, 3},   {ENAMETOOLONG, IoOperation::create, true, 3},
      {EMFILE, IoOperation::open, true, 4},    {ENFILE, IoOperation::create, true, 4},
      {EACCES, IoOperation::create, true, 5},  {EPERM, IoOperation::remove, true, 5},
      {EISDIR, IoOperation::create, true, 5},  {EBADF, IoOperation::read, true, 6},
      {ENOSPC, IoOperation::write, true, 101}, {EDQUOT, IoOperation::write, true, 101},
      {EFBIG, IoOperation::write, true, 101},  {EEXIST, IoOperation::create, true, 80},
      {EROFS, IoOperation::create, true, 150}, {ENXIO, IoOperation::open, true, 152},
      {ENODEV, IoOperation::open, true, 152},  {ENOMEDIUM, IoOperation::open, true, 152},
      {EIO, IoOperation::read, true, 161},     {EIO, IoOperation::open, true, 161},
      {EIO, IoOperation::write, true, 160},    {EIO, IoOperation::close, true, 160},
      {ENOENT, IoOperation::search, false, 3}, {ENOTDIR, IoOperation::search, true, 3},
      {ELOOP, IoOperation::search, true, 3},   {EACCES, IoOperation::search, true, 5},
      {EIO, IoOperation::search, true, 161},   {ETXTBSY, IoOperation::create, true, 5},
      {EINVAL, IoOperation::read, true, 162},  {ENOMEM, IoOperation::create, true, 8},
      {ENOMEM, IoOperation::search, true, 8},  {ENOMEM, IoOperation::open, true, 8},
  };
  for (const ErrnoCase& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch; the message identifies the row, since
    // all rows fail at this same statement.
    EXPECT_EQ(numberOf(dosErrorNumber(c.errnoValue, c.operation, c.directoryExists)), c.expected)
        << "errno " << c.errnoValue << " operation " << static_cast<int>(c.operation);
  }
}

// Only another holder refuses a lock; a file or file system without locks,
// or any other failure, is worked on as before locks.
TEST(ErrorNumbers, LockOutcomes) {
  // Zero stands for a lock call that succeeded. EBADF counts as notSupported here, although a read
  // failing with it maps to 6 above.
  const struct {
    int errnoValue;
    LockOutcome expected;
  } cases[] = {
      {0, LockOutcome::taken},
      {EWOULDBLOCK, LockOutcome::heldByAnother},
      {ENOLCK, LockOutcome::notSupported},
      {EOPNOTSUPP, LockOutcome::notSupported},
      {EINVAL, LockOutcome::notSupported},
      {EBADF, LockOutcome::notSupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lockOutcome(c.errnoValue), c.expected) << "errno " << c.errnoValue;
  }
}

}  // namespace

}  // namespace qz
