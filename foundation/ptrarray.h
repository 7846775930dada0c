// Growable arrays of pointers to objects, kept in one contiguous block that
// grows in fixed steps: PtrArray keeps insertion order, SortedPtrArray keeps
// the objects ordered by their less-than operation. T is a pointer to a class
// with a virtual destructor. Running out of memory ends the program.
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <ostream>

namespace foundation {

// Writes "Allocation Failed: " and the context to standard output, then
// ends the program through the abnormal-termination path.
[[noreturn]] void allocationFailed(const char* context);

template <typename T>
class PtrArray {
 public:
  static constexpr int kDefaultGrowBy = 10;

  // Empty, no block allocated yet.
  PtrArray() = default;

  // A block of size slots; a full array grows by growBy slots (at least one).
  PtrArray(int size, int growBy) : growBy(growBy > 0 ? growBy : 1) {
    items = allocate(size, "PtrArray(int) Constructor");
    maxSize = size;
  }

  // Holds the same objects as source, which keeps them: the copy does not
  // delete them, so destroying both deletes each object once.
  PtrArray(const PtrArray& source)
      : maxSize(source.maxSize), count(source.count), growBy(source.growBy), ownsItems(false) {
    items = allocate(maxSize, "PtrArray(const PtrArray &) Constructor");
    copySlots(source.items, count, items);
  }

  PtrArray& operator=(const PtrArray&) = delete;

  virtual ~PtrArray() {
    if (ownsItems) deleteAll();
    delete[] items;
    items = nullptr;
  }

  // Appends item; returns its index.
  virtual int insert(T item) {
    grow("PtrArray::insert( void * )");
    items[count] = item;
    return count++;
  }

  // Replaces the block by one of exactly n slots; elements beyond n leave
  // the array without being deleted.
  void setMaxSize(int n) {
    T* block = allocate(n, "PtrArray::setMaxSize( void * )");
    const int kept = count < n ? count : n;
    copySlots(items, kept, block);
    delete[] items;
    items = block;
    maxSize = n;
    count = kept;
  }

  // Element i, or null outside 0 to count - 1.
  [[nodiscard]] T at(int i) const { return i >= 0 && i < count ? items[i] : nullptr; }
  [[nodiscard]] T operator[](int i) const { return at(i); }
  [[nodiscard]] T first() const { return at(0); }
  [[nodiscard]] T last() const { return at(count - 1); }

  [[nodiscard]] int getCount() const { return count; }
  [[nodiscard]] int getMaxSize() const { return maxSize; }
  [[nodiscard]] int getGrowBy() const { return growBy; }
  [[nodiscard]] bool getOwnsItems() const { return ownsItems; }
  // The block itself (slots 0 to getCount() - 1), for sorting in place.
  [[nodiscard]] T* getItems() { return items; }
  [[nodiscard]] const T* getItems() const { return items; }

  // Deletes every non-null object; the block stays allocated.
  void deleteAll() {
    for (int i = 0; i < count; ++i) delete items[i];
    count = 0;
  }

  // Forgets the elements without deleting them.
  void removeAll() { count = 0; }

  // Index of the first element whose object equals *item, or -1.
  [[nodiscard]] int find(T item) const {
    if (item == nullptr) return -1;
    for (int i = 0; i < count; ++i)
      if (items[i] != nullptr && *items[i] == *item) return i;
    return -1;
  }

  // Index of the first slot holding this very pointer, or -1.
  [[nodiscard]] int indexOf(T item) const {
    for (int i = 0; i < count; ++i)
      if (items[i] == item) return i;
    return -1;
  }

  // Takes element i out (not deleted) and closes the gap; null when i is
  // outside the array.
  T remove(int i) {
    if (i < 0 || i >= count) return nullptr;
    T item = items[i];
    for (int k = i; k + 1 < count; ++k) items[k] = items[k + 1];
    --count;
    return item;
  }

  // Writes each object, followed by separator.
  void printOn(std::ostream& out, char separator) const {
    for (int i = 0; i < count; ++i) {
      if (items[i] != nullptr) out << *items[i];
      out << separator;
    }
  }

 protected:
  // A block of n slots; a size that cannot be allocated takes the
  // allocation-failure path.
  static T* allocate(int n, const char* context) {
    if (n < 0) allocationFailed(context);
    T* block = new (std::nothrow) T[static_cast<std::size_t>(n)];
    if (block == nullptr) allocationFailed(context);
    return block;
  }

  static void copySlots(const T* from, int n, T* to) {
    for (int i = 0; i < n; ++i) to[i] = from[i];
  }

  // Makes room for one more element: a full array grows by growBy slots.
  void grow(const char* context) {
    if (count + 1 <= maxSize) return;
    if (count > std::numeric_limits<int>::max() - growBy) allocationFailed(context);
    const int size = count + growBy;
    T* block = allocate(size, context);
    copySlots(items, count, block);
    delete[] items;
    items = block;
    maxSize = size;
  }

  T* items = nullptr;
  int maxSize = 0;
  int count = 0;
  int growBy = kDefaultGrowBy;
  bool ownsItems = true;
};

template <typename T>
class SortedPtrArray : public PtrArray<T> {
  using Base = PtrArray<T>;

 public:
  SortedPtrArray() = default;
  explicit SortedPtrArray(int size) : Base(size, Base::kDefaultGrowBy) {}
  SortedPtrArray(const SortedPtrArray& source) : Base(source) {}

  // Insertion-sorts the objects of source, which keeps them (the new array
  // does not delete them).
  explicit SortedPtrArray(const Base& source) {
    this->ownsItems = false;
    this->growBy = source.getGrowBy();
    this->items = Base::allocate(source.getMaxSize(), "SortedPtrArray(const PtrArray &) Constructor");
    this->maxSize = source.getMaxSize();
    for (int i = 0; i < source.getCount(); ++i) insert(source.at(i));
  }

  SortedPtrArray& operator=(const SortedPtrArray&) = delete;

  ~SortedPtrArray() override = default;

  // Inserts item before the first element that is not less than it (so in
  // front of equal ones); returns its index. A null item is refused (-1).
  int insert(T item) override {
    if (item == nullptr) return -1;
    this->grow("SortedPtrArray::insert( void * )");
    int i = 0;
    while (i < this->count && *this->items[i] < *item) ++i;
    for (int k = this->count; k > i; --k) this->items[k] = this->items[k - 1];
    this->items[i] = item;
    ++this->count;
    return i;
  }
};

}  // namespace foundation
