/*
 * Pins down how a growable array of pointers counts, grows and searches, and above all who deletes
 * the objects. An array filled directly deletes what it still holds when it is destroyed, while
 * elements taken out by remove(), removeAll() or a shrinking setMaxSize() are left to the caller.
 * A copy, or a sorted array built from another array, points at the same objects and leaves them
 * to the source. Items count their deletions so that the tests can check this, and death tests
 * cover failed allocations.
 */
#include "foundation/ptrarray.h"

#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <sstream>
#include <vector>

using namespace foundation;

namespace {

// An element with a key for equality and order, and a tag to tell equal
// objects apart; counts its deletions.
struct Item {
  Item(int key, int tag = 0, int* deleted = nullptr) : key(key), tag(tag), deleted(deleted) {}
  virtual ~Item() {
    // The counter must outlive the item, so declare it before the array that deletes the item.
    if (deleted) ++*deleted;
  }
  int key;
  int tag;
  int* deleted;
};

bool operator==(const Item& a, const Item& b) { return a.key == b.key; }
bool operator<(const Item& a, const Item& b) { return a.key < b.key; }
std::ostream& operator<<(std::ostream& out, const Item& item) { return out << item.key; }

std::vector<int> keysOf(const PtrArray<Item*>& a) {
  std::vector<int> keys;
  for (int i = 0; i < a.getCount(); ++i) keys.push_back(a[i]->key);
  return keys;
}

}  // namespace

TEST(PtrArray, GrowsInStepsOfGrowBy) {
  // Default array: capacity 0, then 10, 20, 30; a 5-slot block growing by 3.
  static const struct {
    int size, growBy, inserts, maxSize;
  } kCases[] = {{-1, 0, 0, 0}, {-1, 0, 1, 10}, {-1, 0, 10, 10}, {-1, 0, 11, 20},
                {-1, 0, 21, 30}, {5, 3, 5, 5}, {5, 3, 6, 8},   {5, 3, 9, 11},
                {0, 0, 2, 2}};  // a step of 0 grows by one slot
  for (const auto& c : kCases) {
    // A size of -1 in the table picks the default constructor and is not passed on; as an argument
    // it would end the program.
    PtrArray<Item*> a = c.size < 0 ? PtrArray<Item*>() : PtrArray<Item*>(c.size, c.growBy);
    for (int i = 0; i < c.inserts; ++i) EXPECT_EQ(a.insert(new Item(i)), i) << "row " << c.inserts;
    EXPECT_EQ(a.getCount(), c.inserts) << "row " << c.size << "/" << c.inserts;
    EXPECT_EQ(a.getMaxSize(), c.maxSize) << "row " << c.size << "/" << c.inserts;
  }
}

TEST(PtrArray, OutOfRangeAccessGivesNull) {
  PtrArray<Item*> a;
  EXPECT_EQ(a.first(), nullptr);
  EXPECT_EQ(a.last(), nullptr);
  EXPECT_EQ(a.at(0), nullptr);
  Item* only = new Item(7);
  a.insert(only);
  EXPECT_EQ(a.first(), only);
  EXPECT_EQ(a.last(), only);
  for (int i : {-1, 1, INT_MIN, INT_MAX}) EXPECT_EQ(a.at(i), nullptr) << i;
  EXPECT_EQ(a.remove(1), nullptr);
  EXPECT_EQ(a.remove(-1), nullptr);
  EXPECT_EQ(a.getCount(), 1);
}

TEST(PtrArray, RemoveHandsBackWithoutDeleting) {
  int deleted = 0;
  PtrArray<Item*> a;
  for (int k = 1; k <= 4; ++k) a.insert(new Item(k, 0, &deleted));
  Item* last = a.remove(3);
  EXPECT_EQ(last->key, 4);
  Item* middle = a.remove(1);
  EXPECT_EQ(middle->key, 2);
  EXPECT_EQ(keysOf(a), (std::vector<int>{1, 3}));
  EXPECT_EQ(deleted, 0);
  delete last;
  delete middle;
  // Fetch both pointers first: after removeAll() nothing else refers to these objects and they
  // could not be deleted.
  Item* first = a[0];
  Item* second = a[1];
  a.removeAll();  // forgotten, not deleted
  EXPECT_EQ(a.getCount(), 0);
  EXPECT_EQ(deleted, 2);
  delete first;
  delete second;
}

TEST(PtrArray, SetMaxSizeDropsWithoutDeleting) {
  int deleted = 0;
  std::vector<Item*> all;
  {
    PtrArray<Item*> a;
    for (int k = 0; k < 5; ++k) all.push_back(new Item(k, 0, &deleted));
    for (Item* item : all) a.insert(item);
    // Shrinking below the count cuts the tail: keys 2, 3 and 4 drop out and stay reachable only
    // through all.
    a.setMaxSize(2);
    EXPECT_EQ(a.getCount(), 2);
    EXPECT_EQ(a.getMaxSize(), 2);
    EXPECT_EQ(deleted, 0);
    a.insert(new Item(9, 0, &deleted));
    EXPECT_EQ(a.getMaxSize(), 12);
    EXPECT_EQ(keysOf(a), (std::vector<int>{0, 1, 9}));
    a.setMaxSize(20);
    EXPECT_EQ(keysOf(a), (std::vector<int>{0, 1, 9}));
  }
  EXPECT_EQ(deleted, 3);  // the owned ones only
  for (int k = 2; k < 5; ++k) delete all[static_cast<std::size_t>(k)];
}

TEST(PtrArray, DeleteAllSkipsNullAndKeepsTheArrayUsable) {
  int deleted = 0;
  PtrArray<Item*> a;
  a.insert(new Item(1, 0, &deleted));
  a.insert(nullptr);
  a.insert(new Item(2, 0, &deleted));
  a.deleteAll();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(a.getCount(), 0);
  EXPECT_EQ(a.getMaxSize(), 10);
  EXPECT_EQ(a.insert(new Item(3, 0, &deleted)), 0);
}

TEST(PtrArray, FindComparesObjectsIndexOfPointers) {
  PtrArray<Item*> a;
  Item probe(2);
  EXPECT_EQ(a.find(&probe), -1);
  EXPECT_EQ(a.indexOf(&probe), -1);
  a.insert(new Item(1));
  a.insert(nullptr);
  Item* two = new Item(2);
  a.insert(two);
  a.insert(new Item(2));
  // find() compares keys through operator==, passes over the null at 1 and stops at the first
  // match. indexOf() compares addresses, so it misses the probe, which was never inserted, but can
  // locate a null.
  EXPECT_EQ(a.find(&probe), 2);
  EXPECT_EQ(a.indexOf(&probe), -1);
  EXPECT_EQ(a.indexOf(two), 2);
  EXPECT_EQ(a.indexOf(nullptr), 1);
  EXPECT_EQ(a.find(nullptr), -1);
  std::ostringstream out;
  a.printOn(out, ',');
  // The separator follows each element, the last included, and a null prints as nothing before it.
  EXPECT_EQ(out.str(), "1,,2,2,");
}

TEST(PtrArray, CopySharesObjectsAndLeavesThemToTheSource) {
  int deleted = 0;
  {
    PtrArray<Item*> source(4, 3);
    for (int k = 1; k <= 3; ++k) source.insert(new Item(k, 0, &deleted));
    {
      PtrArray<Item*> copy(source);
      EXPECT_EQ(copy.getCount(), 3);
      EXPECT_EQ(copy.getMaxSize(), 4);
      EXPECT_EQ(copy.getGrowBy(), 3);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(copy[i], source[i]) << i;
      Item extra(4);
      // A stack object may go in, even twice, only because the copy deletes nothing. The first
      // insert fills the fourth slot and the second grows the copy to 4 + 3 = 7, leaving the
      // source's block alone.
      copy.insert(&extra);
      copy.insert(&extra);
      EXPECT_EQ(copy.getMaxSize(), 7);
      EXPECT_EQ(source.getCount(), 3);
      EXPECT_EQ(source.getMaxSize(), 4);
    }
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 3);
}

TEST(SortedPtrArray, InsertsBeforeTheFirstNotLess) {
  SortedPtrArray<Item*> a;
  static const struct {
    int key, tag, index;
  } kInserts[] = {{3, 0, 0}, {1, 0, 0}, {2, 0, 1}, {2, 1, 1}, {4, 0, 4}, {0, 0, 0}};
  // {2, 1} arrives when 1, 2, 3 are stored; the first element not less than it is the 2 at index
  // 1, so it goes in there and pushes the older 2 back.
  for (const auto& c : kInserts)
    EXPECT_EQ(a.insert(new Item(c.key, c.tag)), c.index) << "key " << c.key << " tag " << c.tag;
  EXPECT_EQ(keysOf(a), (std::vector<int>{0, 1, 2, 2, 3, 4}));
  EXPECT_EQ(a[2]->tag, 1);  // the later equal one stands first
  EXPECT_EQ(a.insert(nullptr), -1);
  EXPECT_EQ(a.getCount(), 6);
}

TEST(SortedPtrArray, BuiltFromPtrArrayIsAnInsertionSort) {
  int deleted = 0;
  {
    PtrArray<Item*> source;
    static const int kKeys[][2] = {{5, 0}, {2, 0}, {5, 1}, {1, 0}, {2, 1}};
    for (const auto& k : kKeys) source.insert(new Item(k[0], k[1], &deleted));
    SortedPtrArray<Item*> sorted(source);
    // Elements go in one at a time in source order, each before its equals, so equal keys end up
    // reversed: tag 1 stands before tag 0 for both 2 and 5.
    EXPECT_EQ(keysOf(sorted), (std::vector<int>{1, 2, 2, 5, 5}));
    EXPECT_EQ(sorted[1]->tag, 1);
    EXPECT_EQ(sorted[3]->tag, 1);
    EXPECT_EQ(sorted.getMaxSize(), 10);

    PtrArray<Item*> empty;
    SortedPtrArray<Item*> fromEmpty(empty);
    EXPECT_EQ(fromEmpty.getMaxSize(), 0);
    // The capacity is 0, yet the items pointer is not null, and the first insert still grows by
    // the default step.
    EXPECT_NE(fromEmpty.getItems(), nullptr);
    Item probe(1);
    EXPECT_EQ(fromEmpty.insert(&probe), 0);
    EXPECT_EQ(fromEmpty.getMaxSize(), 10);
  }
  EXPECT_EQ(deleted, 5);  // once each, by the source
}

// Each failing allocation reports its context on standard output (sent to
// standard error here so that the death test sees it) and ends the program.
TEST(PtrArrayDeathTest, AllocationFailureEndsTheProgram) {
  const auto fail = [](auto&& action) {
    // Needs no undoing, because EXPECT_EXIT runs the statement in a child process and the parent's
    // std::cout keeps its buffer.
    std::cout.rdbuf(std::cerr.rdbuf());
    action();
  };
  const char* const kAbnormal = "\nAbnormal program termination\n";
  EXPECT_EXIT(fail([] { PtrArray<Item*> a(-1, 10); }), testing::ExitedWithCode(3),
              std::string("Allocation Failed: PtrArray\\(int\\) Constructor") + kAbnormal);
  EXPECT_EXIT(fail([] {
                PtrArray<Item*> a;
                a.setMaxSize(-2);
              }),
              testing::ExitedWithCode(3),
              std::string("Allocation Failed: PtrArray::setMaxSize\\( void \\* \\)") + kAbnormal);
  EXPECT_EXIT(fail([] {
                Item item(1);
                // One slot with a step of INT_MAX: the first insert fits, and the second has to
                // grow beyond what an int can count, which must fail.
                PtrArray<Item*> a(1, INT_MAX);
                a.insert(&item);
                a.insert(&item);
              }),
              testing::ExitedWithCode(3),
              std::string("Allocation Failed: PtrArray::insert\\( void \\* \\)") + kAbnormal);
  EXPECT_EXIT(fail([] {
                Item item(1);
                PtrArray<Item*> source(1, INT_MAX);
                source.insert(&item);
                // The sorted array takes over the item and the huge step, so its own next insert
                // is the one that fails, and the message names its class.
                SortedPtrArray<Item*> a(source);
                a.insert(&item);
              }),
              testing::ExitedWithCode(3),
              std::string("Allocation Failed: SortedPtrArray::insert\\( void \\* \\)") + kAbnormal);
}
