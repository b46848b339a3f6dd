/*
 * Tests the red-black tree interface, mostly through a small fixture that owns the records while
 * the library owns the nodes. Long random sequences are mirrored in a std::map, and inspect_tree
 * checks order, links and balance along the way. Further tests cover refused arguments, failed
 * allocations, the five walk orders, the callback order when a tree is deleted, and the exported
 * node, rotation and fixup functions. The walk tests pass their own state through the key
 * argument, which lets one callback both record visits and decide when to stop.
 */
#include <ktrbas/tree.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "red_black_tree_checker.h"
#include "support/alloc_fault.h"

namespace {

struct Record {
  int key;
  int payload;
};

// The key comes first and the record second, and the sign says on which side of the record the key
// lies. Comparing instead of subtracting avoids overflow for keys far apart.
s32 compare_key(const void* key, const void* data) {
  int k = *static_cast<const int*>(key);
  int r = static_cast<const Record*>(data)->key;
  return k < r ? -1 : (k > r ? 1 : 0);
}

const void* key_of(const void* record) { return &static_cast<const Record*>(record)->key; }

const Record* as_record(void* data) { return static_cast<const Record*>(data); }

// A tree with its records; the records outlive the tree's nodes.
class Tree {
 public:
  Tree() { RedBlackTreeAttach(&root); }
  ~Tree() {
    // Without a callback this frees just the nodes. The records go afterwards, when records_ is
    // destroyed.
    RedBlackTreeDelete(&root, nullptr, nullptr);
    RedBlackTreeDetach(&root);
  }

  // Records are kept until the fixture dies, even after an erase or a refused insert, so a pointer
  // handed back by a replace stays readable. Holding them through unique_ptr also keeps their
  // addresses fixed while the vector grows.
  Record* make(int key, int payload = 0) {
    records_.push_back(std::make_unique<Record>(Record{key, payload}));
    return records_.back().get();
  }
  s32 insert(int key, int payload = 0) {
    Record* r = make(key, payload);
    return RedBlackTreeDataInsert(&root, r, &r->key, compare_key);
  }
  s32 erase(int key) { return RedBlackTreeDataDelete(&root, &key, compare_key); }
  const Record* find(int key) const {
    return as_record(RedBlackTreeDataWalk(root, &key, compare_key, RED_BLACK_TREE_WALK_FIND));
  }
  ktr::test::TreeShape shape() const { return ktr::test::inspect_tree(root, compare_key, key_of); }
  std::vector<int> keys() const {
    std::vector<int> out;
    for (void* r : shape().records) out.push_back(as_record(r)->key);
    return out;
  }

  // Public because the tests pass its address to the library, which changes it when the root
  // moves.
  RedBlackTreeNode* root = nullptr;

 private:
  std::vector<std::unique_ptr<Record>> records_;
};

// A failed ASSERT returns from this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop as well.
void expect_matches(const Tree& tree, const std::map<int, int>& oracle) {
  auto shape = tree.shape();
  ASSERT_EQ(shape.fault, "");
  // The sizes have to agree before the loop, or the map iterator could run past its end.
  ASSERT_EQ(shape.records.size(), oracle.size());
  auto it = oracle.begin();
  for (void* r : shape.records) {
    ASSERT_EQ(as_record(r)->key, it->first);
    ASSERT_EQ(as_record(r)->payload, it->second);
    ++it;
  }
}

// Random inserts, deletes, replaces and finds against std::map; a small key
// range makes duplicates and misses frequent.
void run_random_sequence(u32 seed, int keyRange, int operations, int checkEvery) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> keyDist(0, keyRange - 1);
  std::uniform_int_distribution<int> opDist(0, 9);
  Tree tree;
  std::map<int, int> oracle;
  for (int i = 0; i < operations; ++i) {
    int key = keyDist(rng);
    int op = opDist(rng);
    bool present = oracle.count(key) != 0;
    // Of the ten equally likely values, 0 to 4 insert, 5 to 7 delete, 8 replaces and 9 finds.
    // Inserts outweigh deletes, so the tree tends to fill up.
    if (op < 5) {
      ASSERT_EQ(tree.insert(key, i), present ? KTR_DUPLICATE : KTR_SUCCESS) << "insert " << key;
      // The payload is the operation number. A refused duplicate must leave the older payload in
      // place, so the map is updated only for a new key.
      if (!present) oracle[key] = i;
    } else if (op < 8) {
      ASSERT_EQ(tree.erase(key), present ? KTR_SUCCESS : KTR_NOT_FOUND) << "delete " << key;
      oracle.erase(key);
    } else if (op == 8) {
      // The negative payload tells a replacing record from an inserted one. When the key is
      // absent, the fresh record simply stays unused in the fixture.
      Record* fresh = tree.make(key, -i);
      void* old = RedBlackTreeDataReplace(&tree.root, fresh, &key, compare_key);
      if (present) {
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(as_record(old)->key, key);
        EXPECT_EQ(as_record(old)->payload, oracle[key]);
        oracle[key] = -i;
      } else {
        ASSERT_EQ(old, nullptr);
      }
    } else {
      const Record* found = tree.find(key);
      ASSERT_EQ(found != nullptr, present);
      if (found) {
        EXPECT_EQ(found->payload, oracle[key]);
      }
    }
    // A check visits the whole tree, so its cost grows with the tree; the large case therefore
    // runs it once in 997 operations.
    if (i % checkEvery == 0) {
      ASSERT_NO_FATAL_FAILURE(expect_matches(tree, oracle)) << "after op " << i;
    }
  }
  ASSERT_NO_FATAL_FAILURE(expect_matches(tree, oracle));
  // Drain in random order, keeping the invariants to the last node.
  std::vector<int> remaining;
  for (auto& [k, v] : oracle) remaining.push_back(k);
  // The shuffle uses the same seeded generator, so on a given library the drain order repeats as
  // well.
  std::shuffle(remaining.begin(), remaining.end(), rng);
  for (int k : remaining) {
    ASSERT_EQ(tree.erase(k), KTR_SUCCESS);
    oracle.erase(k);
    // With checkEvery 1 this holds after each deletion; with 997 it holds at multiples of 997 and
    // once more when the tree is empty.
    if (oracle.size() % checkEvery == 0) {
      ASSERT_NO_FATAL_FAILURE(expect_matches(tree, oracle));
    }
  }
  EXPECT_EQ(tree.root, nullptr);
}

TEST(RedBlackTree, RandomSequencesMatchOrderedMapAndKeepInvariants) {
  struct Case {
    u32 seed;
    int keyRange;
    int operations;
    int checkEvery;
  };
  const Case cases[] = {
      {1, 8, 2000, 1},       // tiny trees: every shape of a few nodes
      {2, 64, 6000, 1},
      {3, 300, 20000, 1},
      {4, 100000, 60000, 997},  // deep trees
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    ASSERT_NO_FATAL_FAILURE(run_random_sequence(c.seed, c.keyRange, c.operations, c.checkEvery));
  }
}

TEST(RedBlackTree, InsertIntoEmptyTreeMakesBlackRoot) {
  Tree tree;
  EXPECT_EQ(RedBlackTreeIsEmpty(tree.root), TRUE);
  ASSERT_EQ(tree.insert(5), KTR_SUCCESS);
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(RedBlackTreeIsEmpty(tree.root), FALSE);
  EXPECT_EQ(tree.root->color, RED_BLACK_TREE_BLACK);
  EXPECT_EQ(tree.root->parent, nullptr);
  EXPECT_EQ(tree.root->left, nullptr);
  EXPECT_EQ(tree.root->right, nullptr);
  EXPECT_EQ(as_record(tree.root->data)->key, 5);
}

TEST(RedBlackTree, DuplicateKeyIsRefusedAndTreeUnchanged) {
  Tree tree;
  for (int k : {4, 2, 6, 1, 3}) ASSERT_EQ(tree.insert(k, k * 10), KTR_SUCCESS);
  // Keeping the root pointer shows that a refused insert did not rotate or replace the top of the
  // tree.
  RedBlackTreeNode* rootBefore = tree.root;
  EXPECT_EQ(tree.insert(3, 999), KTR_DUPLICATE);
  EXPECT_EQ(tree.root, rootBefore);
  EXPECT_EQ(tree.keys(), (std::vector<int>{1, 2, 3, 4, 6}));
  EXPECT_EQ(tree.find(3)->payload, 30);
}

TEST(RedBlackTree, AscendingKeysStayBalanced) {
  Tree tree;
  for (int k = 1; k <= 1000; ++k) ASSERT_EQ(tree.insert(k), KTR_SUCCESS);
  for (int k = 1; k <= 1000; ++k) ASSERT_NE(tree.find(k), nullptr) << k;
  EXPECT_EQ(tree.find(0), nullptr);
  EXPECT_EQ(tree.find(1001), nullptr);
  auto shape = tree.shape();
  EXPECT_EQ(shape.fault, "");
  // Every path has the same number of black nodes, and reds cannot follow each other, so the
  // longest path is at most twice the shortest. Without rebalancing, ascending keys would form a
  // chain of 1000 nodes.
  EXPECT_LE(shape.longestPath, 2 * shape.shortestPath);
}

TEST(RedBlackTree, DeletingOnlyNodeEmptiesTree) {
  Tree tree;
  ASSERT_EQ(tree.insert(7), KTR_SUCCESS);
  EXPECT_EQ(tree.erase(7), KTR_SUCCESS);
  EXPECT_EQ(tree.root, nullptr);
  EXPECT_EQ(tree.erase(7), KTR_NOT_FOUND);
}

TEST(RedBlackTree, DeletingNodeWithTwoChildrenMovesSuccessorRecordIntoIt) {
  Tree tree;
  for (int k = 1; k <= 15; ++k) ASSERT_EQ(tree.insert(k), KTR_SUCCESS);
  RedBlackTreeNode* node = tree.root;
  ASSERT_NE(node->left, nullptr);
  ASSERT_NE(node->right, nullptr);
  int key = as_record(node->data)->key;
  // The keys 1 to 15 have no gaps, so the next larger record is key + 1.
  int successor = key + 1;
  ASSERT_EQ(tree.erase(key), KTR_SUCCESS);
  EXPECT_EQ(tree.root, node);  // the node stays in place
  // The record moves and the node stays, so a node pointer held across a delete may afterwards
  // carry another record.
  EXPECT_EQ(as_record(node->data)->key, successor);
  EXPECT_EQ(tree.shape().fault, "");
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(tree.find(k) != nullptr, k != key) << k;
}

TEST(RedBlackTree, DeleteOfUnknownKeyIsNotFound) {
  Tree tree;
  EXPECT_EQ(tree.erase(1), KTR_NOT_FOUND);  // empty tree
  for (int k : {10, 20, 30}) ASSERT_EQ(tree.insert(k), KTR_SUCCESS);
  EXPECT_EQ(tree.erase(15), KTR_NOT_FOUND);
  EXPECT_EQ(tree.keys(), (std::vector<int>{10, 20, 30}));
}

TEST(RedBlackTree, NullArgumentsAreRefusedWithoutTouchingTree) {
  Tree tree;
  ASSERT_EQ(tree.insert(1), KTR_SUCCESS);
  RedBlackTreeNode* rootBefore = tree.root;
  Record r{2, 0};
  int key = 1;
  // Each call spoils exactly one argument, so no check can hide behind another. Insert and delete
  // answer with a status, while replace and find return null.
  EXPECT_EQ(RedBlackTreeDataInsert(nullptr, &r, &r.key, compare_key), KTR_BAD_ARGUMENT);
  EXPECT_EQ(RedBlackTreeDataInsert(&tree.root, nullptr, &r.key, compare_key), KTR_BAD_ARGUMENT);
  EXPECT_EQ(RedBlackTreeDataInsert(&tree.root, &r, nullptr, compare_key), KTR_BAD_ARGUMENT);
  EXPECT_EQ(RedBlackTreeDataInsert(&tree.root, &r, &r.key, nullptr), KTR_BAD_ARGUMENT);
  EXPECT_EQ(RedBlackTreeDataDelete(nullptr, &key, compare_key), KTR_BAD_ARGUMENT);
  EXPECT_EQ(RedBlackTreeDataDelete(&tree.root, nullptr, compare_key), KTR_BAD_ARGUMENT);
  EXPECT_EQ(RedBlackTreeDataDelete(&tree.root, &key, nullptr), KTR_BAD_ARGUMENT);
  EXPECT_EQ(RedBlackTreeDataReplace(nullptr, &r, &key, compare_key), nullptr);
  EXPECT_EQ(RedBlackTreeDataReplace(&tree.root, nullptr, &key, compare_key), nullptr);
  EXPECT_EQ(RedBlackTreeDataReplace(&tree.root, &r, nullptr, compare_key), nullptr);
  EXPECT_EQ(RedBlackTreeDataReplace(&tree.root, &r, &key, nullptr), nullptr);
  EXPECT_EQ(SMRedBlackTreeNodeFind(tree.root, nullptr, compare_key), nullptr);
  EXPECT_EQ(SMRedBlackTreeNodeFind(tree.root, &key, nullptr), nullptr);
  EXPECT_EQ(SMRedBlackTreeNodeFind(nullptr, &key, compare_key), nullptr);
  EXPECT_EQ(tree.root, rootBefore);
  EXPECT_EQ(tree.keys(), (std::vector<int>{1}));
  // The lifecycle calls ignore a null address.
  RedBlackTreeAttach(nullptr);
  RedBlackTreeDetach(nullptr);
  RedBlackTreeDelete(nullptr, nullptr, nullptr);
  RedBlackTreeNode* empty = nullptr;
  // An address that holds an empty tree is a separate case from a null address, and it must work
  // too.
  RedBlackTreeDelete(&empty, nullptr, nullptr);
  EXPECT_EQ(empty, nullptr);
}

TEST(RedBlackTree, ReplaceSwapsRecordInPlace) {
  Tree tree;
  for (int k : {1, 2, 3}) ASSERT_EQ(tree.insert(k, k), KTR_SUCCESS);
  Record* fresh = tree.make(2, 200);
  int key = 2;
  // The node is looked up before the replace, so that the check on its data can show the same node
  // now holds the new record.
  RedBlackTreeNode* node = SMRedBlackTreeNodeFind(tree.root, &key, compare_key);
  ASSERT_NE(node, nullptr);
  void* old = RedBlackTreeDataReplace(&tree.root, fresh, &key, compare_key);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(as_record(old)->payload, 2);
  EXPECT_EQ(node->data, fresh);
  EXPECT_EQ(tree.find(2)->payload, 200);
  int missing = 9;
  EXPECT_EQ(RedBlackTreeDataReplace(&tree.root, fresh, &missing, compare_key), nullptr);
}

TEST(RedBlackTree, OutOfMemoryInsertLeavesTreeIntactAndLeaksNothing) {
  constexpr int kRecords = 40;
  std::vector<Record> records(kRecords);
  // 17 and 40 share no factor, so the keys 0, 17, 34, 11 and so on are all different. No insert
  // can then fail as a duplicate.
  for (int i = 0; i < kRecords; ++i) records[i] = Record{(i * 17) % kRecords, i};
  int failedRuns = 0;
  u32 total = ktr::test::sweep_allocation_failures(
      [&] {
        // Each run starts with its own empty tree, so a failure in one run cannot affect the next.
        RedBlackTreeNode* root = nullptr;
        for (int i = 0; i < kRecords; ++i) {
          s32 status = RedBlackTreeDataInsert(&root, &records[i], &records[i].key, compare_key);
          if (status != KTR_SUCCESS) {
            EXPECT_EQ(status, KTR_OUT_OF_MEMORY);
            // The failed insert changed nothing: the i records before it are all there.
            auto shape = ktr::test::inspect_tree(root, compare_key, key_of);
            EXPECT_EQ(shape.fault, "");
            EXPECT_EQ(shape.records.size(), static_cast<size_t>(i));
            // The record whose insert failed must not be reachable either.
            EXPECT_EQ(RedBlackTreeDataWalk(root, &records[i].key, compare_key, 3), nullptr);
            break;
          }
        }
        // Reached after a failed insert as well, because the loop is left with break; otherwise
        // the nodes built so far would leak.
        RedBlackTreeDelete(&root, nullptr, nullptr);
      },
      [&](u32) { ++failedRuns; });
  // Both figures are 40, which is one allocation, and one failing run, for each of the 40 inserts.
  EXPECT_EQ(total, static_cast<u32>(kRecords));
  EXPECT_EQ(failedRuns, kRecords);

  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(SMRedBlackTreeNodeAlloc(nullptr, &records[0]), nullptr);
  ktr::test::fail_nth_allocation(0);
}

// Walk function for the visiting-order tests: records each record it sees and
// selects the one whose key equals the target.
struct Visits {
  int target;
  std::vector<int> seen;
};

// The walk passes the key pointer through without looking at it, so it can carry the test's state.
// Casting away const is valid because the objects behind it are not const. Zero selects the record
// and ends the walk.
s32 record_visit(const void* key, const void* data) {
  auto* visits = static_cast<Visits*>(const_cast<void*>(key));
  int k = static_cast<const Record*>(data)->key;
  visits->seen.push_back(k);
  return k == visits->target ? 0 : 1;
}

struct CountDown {
  int remaining;
};

// Counts calls, not keys: starting from 3, the third record visited returns zero and is selected.
s32 select_nth(const void* key, const void* data) {
  auto* count = static_cast<CountDown*>(const_cast<void*>(key));
  return --count->remaining == 0 ? 0 : 1;
}

TEST(RedBlackTreeWalk, AscendingAndDescendingSelectTheNthRecord) {
  Tree tree;
  for (int k : {50, 20, 80, 10, 30, 70, 90, 60}) ASSERT_EQ(tree.insert(k), KTR_SUCCESS);
  // Going up, the walk sees 10, 20, 30; going down, it sees 90, 80, 70. The third of each is the
  // expected record. The counter is used up by a walk, so the second walk needs a fresh one.
  CountDown third{3};
  const Record* r = as_record(RedBlackTreeDataWalk(tree.root, &third, select_nth, 1));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->key, 30);
  CountDown thirdFromTop{3};
  r = as_record(RedBlackTreeDataWalk(tree.root, &thirdFromTop, select_nth, 2));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->key, 70);

  // With nothing selected, each walk sees every record once in its order.
  Visits up{-1, {}};
  EXPECT_EQ(RedBlackTreeDataWalk(tree.root, &up, record_visit, 1), nullptr);
  EXPECT_EQ(up.seen, (std::vector<int>{10, 20, 30, 50, 60, 70, 80, 90}));
  Visits down{-1, {}};
  EXPECT_EQ(RedBlackTreeDataWalk(tree.root, &down, record_visit, 2), nullptr);
  EXPECT_EQ(down.seen, (std::vector<int>{90, 80, 70, 60, 50, 30, 20, 10}));
}

TEST(RedBlackTreeWalk, NodeOrderLooksOnlyAtGivenNode) {
  Tree tree;
  for (int k : {2, 1, 3}) ASSERT_EQ(tree.insert(k), KTR_SUCCESS);
  Visits rootOnly{2, {}};
  const Record* r = as_record(RedBlackTreeDataWalk(tree.root, &rootOnly, record_visit, 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->key, 2);
  // Key 1 exists but sits below the root. Order 0 visits just the node it was given, so it sees 2
  // and returns null.
  Visits child{1, {}};
  EXPECT_EQ(RedBlackTreeDataWalk(tree.root, &child, record_visit, 0), nullptr);
  EXPECT_EQ(child.seen, (std::vector<int>{2}));
}

TEST(RedBlackTreeWalk, FindOrderSearchesWithFunctionAsComparison) {
  Tree tree;
  // The keys are the multiples of 3 up to 99: 42 is present and 43 falls into a gap.
  for (int k = 0; k < 100; k += 3) ASSERT_EQ(tree.insert(k), KTR_SUCCESS);
  int key = 42;
  const Record* r = as_record(RedBlackTreeDataWalk(tree.root, &key, compare_key, 3));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->key, 42);
  key = 43;
  EXPECT_EQ(RedBlackTreeDataWalk(tree.root, &key, compare_key, 3), nullptr);
}

// Guided walk: the function's sign at each node picks the side visited first.
struct Guide {
  int target;
  s32 sign;  // returned for every record but the target
  std::vector<int> seen;
};

s32 guided_visit(const void* key, const void* data) {
  auto* guide = static_cast<Guide*>(const_cast<void*>(key));
  int k = static_cast<const Record*>(data)->key;
  guide->seen.push_back(k);
  return k == guide->target ? 0 : guide->sign;
}

TEST(RedBlackTreeWalk, GuidedOrderFollowsTheSignOfEachResult) {
  Tree tree;
  // This insertion order fills the tree level by level, with 2 and 6 under 4, so the visiting
  // orders expected below are fixed.
  for (int k : {4, 2, 6, 1, 3, 5, 7}) ASSERT_EQ(tree.insert(k), KTR_SUCCESS);
  ASSERT_EQ(as_record(tree.root->data)->key, 4);
  Guide leftFirst{-1, -1, {}};
  // Each node is visited before its children. A negative result takes the left side first, but the
  // right side follows as long as nothing has been selected.
  EXPECT_EQ(RedBlackTreeDataWalk(tree.root, &leftFirst, guided_visit, 4), nullptr);
  EXPECT_EQ(leftFirst.seen, (std::vector<int>{4, 2, 1, 3, 6, 5, 7}));
  Guide rightFirst{-1, 1, {}};
  EXPECT_EQ(RedBlackTreeDataWalk(tree.root, &rightFirst, guided_visit, 4), nullptr);
  EXPECT_EQ(rightFirst.seen, (std::vector<int>{4, 6, 7, 5, 2, 3, 1}));
  Guide stop{5, -1, {}};
  const Record* r = as_record(RedBlackTreeDataWalk(tree.root, &stop, guided_visit, 4));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->key, 5);
  // Key 7 is missing because selecting 5 ends the walk before the right child of 6 is reached.
  EXPECT_EQ(stop.seen, (std::vector<int>{4, 2, 1, 3, 6, 5}));
}

TEST(RedBlackTreeWalk, RefusesBadArguments) {
  Tree tree;
  ASSERT_EQ(tree.insert(1), KTR_SUCCESS);
  int key = 1;
  // Orders run from 0 to 4, so 5 is the first invalid one.
  EXPECT_EQ(RedBlackTreeDataWalk(tree.root, &key, compare_key, 5), nullptr);
  EXPECT_EQ(RedBlackTreeDataWalk(tree.root, &key, compare_key, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(RedBlackTreeDataWalk(tree.root, &key, nullptr, 3), nullptr);
  EXPECT_EQ(RedBlackTreeDataWalk(tree.root, nullptr, compare_key, 3), nullptr);
  EXPECT_EQ(RedBlackTreeDataWalk(nullptr, &key, compare_key, 3), nullptr);
  // The same tree and key succeed with valid arguments, so the null results above come from the
  // bad ones.
  EXPECT_NE(RedBlackTreeDataWalk(tree.root, &key, compare_key, 3), nullptr);
}

struct Deleted {
  std::vector<int> keys;
  void* context = nullptr;
};

s32 note_deleted(void* context, void* data) {
  auto* deleted = static_cast<Deleted*>(context);
  // Reads the record during the callback, so the record must still exist while its node is being
  // deleted.
  deleted->keys.push_back(static_cast<Record*>(data)->key);
  return 1;  // ignored
}

// Right subtree, left subtree, node: the order RedBlackTreeDelete promises.
void post_order_right_first(const RedBlackTreeNode* node, std::vector<int>& out) {
  if (node == nullptr) return;
  post_order_right_first(node->right, out);
  post_order_right_first(node->left, out);
  out.push_back(as_record(node->data)->key);
}

TEST(RedBlackTreeDeleteAll, CallbackSeesRightLeftThenRoot) {
  Tree tree;
  for (int k : {2, 1, 3}) ASSERT_EQ(tree.insert(k), KTR_SUCCESS);
  Deleted deleted;
  RedBlackTreeDelete(&tree.root, &deleted, note_deleted);
  // The root comes last, since a node's links are needed until both of its subtrees are done.
  EXPECT_EQ(deleted.keys, (std::vector<int>{3, 1, 2}));
  // The root is cleared, so the second delete in the fixture's destructor finds an empty tree.
  EXPECT_EQ(tree.root, nullptr);
}

TEST(RedBlackTreeDeleteAll, LargeTreeFreesEveryNodeInPostOrder) {
  Tree tree;
  std::mt19937 rng(7);
  std::vector<int> keys(3000);
  for (int i = 0; i < 3000; ++i) keys[i] = i;
  std::shuffle(keys.begin(), keys.end(), rng);
  for (int k : keys) ASSERT_EQ(tree.insert(k), KTR_SUCCESS);
  std::vector<int> expected;
  // The expected order has to be taken before the delete, since the nodes no longer exist
  // afterwards.
  post_order_right_first(tree.root, expected);
  Deleted deleted;
  RedBlackTreeDelete(&tree.root, &deleted, note_deleted);
  EXPECT_EQ(deleted.keys, expected);
  EXPECT_EQ(tree.root, nullptr);
}

TEST(RedBlackTreeNodes, AllocMakesRedLeafUnderParent) {
  Record r{1, 0};
  // The parent can be a plain local object because allocation only stores its address. Linking the
  // new node into the parent's left or right is the caller's job.
  RedBlackTreeNode parent{};
  RedBlackTreeNode* node = SMRedBlackTreeNodeAlloc(&parent, &r);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->color, RED_BLACK_TREE_RED);
  EXPECT_EQ(node->left, nullptr);
  EXPECT_EQ(node->right, nullptr);
  EXPECT_EQ(node->parent, &parent);
  EXPECT_EQ(node->data, &r);
  SMRedBlackTreeNodeFree(node);
  SMRedBlackTreeNodeFree(nullptr);
}

TEST(RedBlackTreeNodes, RotationsRelinkNodesAndRoot) {
  // x(a, y(b, c)) rotated left is y(x(a, b), c), and back when rotated right.
  Record ra{1, 0}, rx{2, 0}, rb{3, 0}, ry{4, 0}, rc{5, 0};
  RedBlackTreeNode a{nullptr, nullptr, nullptr, &ra, 0};
  RedBlackTreeNode x{nullptr, nullptr, nullptr, &rx, 0};
  RedBlackTreeNode b{nullptr, nullptr, nullptr, &rb, 0};
  RedBlackTreeNode y{nullptr, nullptr, nullptr, &ry, 0};
  RedBlackTreeNode c{nullptr, nullptr, nullptr, &rc, 0};
  // The keys 1 to 5 follow the in-order sequence a, x, b, y, c, which a rotation must preserve.
  // That is why b, lying between x and y, is the subtree that changes sides.
  x.left = &a, a.parent = &x, x.right = &y, y.parent = &x;
  y.left = &b, b.parent = &y, y.right = &c, c.parent = &y;
  RedBlackTreeNode* root = &x;

  RedBlackTreeRotateLeft(&root, &x);
  // When the top node is rotated, the caller's root must follow, and the new top must have no
  // parent.
  EXPECT_EQ(root, &y);
  EXPECT_EQ(y.parent, nullptr);
  EXPECT_EQ(y.left, &x);
  EXPECT_EQ(y.right, &c);
  EXPECT_EQ(x.parent, &y);
  EXPECT_EQ(x.left, &a);
  EXPECT_EQ(x.right, &b);
  EXPECT_EQ(b.parent, &x);

  RedBlackTreeRotateRight(&root, &y);
  EXPECT_EQ(root, &x);
  EXPECT_EQ(x.parent, nullptr);
  EXPECT_EQ(x.right, &y);
  EXPECT_EQ(y.parent, &x);
  EXPECT_EQ(y.left, &b);
  EXPECT_EQ(b.parent, &y);

  // Rotating a non-root node relinks it under its parent.
  RedBlackTreeRotateLeft(&root, &y);  // y has a right child c
  // The tree is now x(a, c(y(b))). Only the link below x changed, so the root stays as it was.
  EXPECT_EQ(root, &x);
  EXPECT_EQ(x.right, &c);
  EXPECT_EQ(c.parent, &x);
  EXPECT_EQ(c.left, &y);

  // Without the child that would move up, or with a null argument, nothing moves.
  RedBlackTreeRotateRight(&root, &a);
  RedBlackTreeRotateLeft(&root, &a);
  RedBlackTreeRotateLeft(nullptr, &x);
  RedBlackTreeRotateRight(&root, nullptr);
  EXPECT_EQ(root, &x);
  EXPECT_EQ(a.parent, &x);
  EXPECT_EQ(x.left, &a);
}

TEST(RedBlackTreeNodes, ExportedFixupsRebalanceHandBuiltTree) {
  // Link nodes by hand as an insert would and let the exported fixup repair
  // each step; then unlink a black leaf and repair with the delete fixup.
  std::vector<Record> records(64);
  RedBlackTreeNode* root = nullptr;
  for (int i = 0; i < 64; ++i) {
    records[i] = Record{i, 0};
    RedBlackTreeNode* parent = root;
    // Goes down until the side where the key belongs is vacant. The keys arrive in ascending
    // order, so this follows the right edge, and the parent is null only for the first node.
    while (parent && (i < as_record(parent->data)->key ? parent->left : parent->right)) {
      parent = i < as_record(parent->data)->key ? parent->left : parent->right;
    }
    RedBlackTreeNode* node = SMRedBlackTreeNodeAlloc(parent, &records[i]);
    ASSERT_NE(node, nullptr);
    if (!parent) {
      root = node;
    } else if (i < as_record(parent->data)->key) {
      parent->left = node;
    } else {
      parent->right = node;
    }
    // The new node is red and may sit under a red parent. The fixup gets the root's address
    // because its rotations can move the top.
    RedBlackTreeInsertFixup(&root, node);
    ASSERT_EQ(ktr::test::inspect_tree(root, compare_key, key_of).fault, "") << i;
  }
  // The leftmost node of this tree is a black leaf.
  RedBlackTreeNode* leaf = root;
  while (leaf->left) leaf = leaf->left;
  ASSERT_EQ(leaf->right, nullptr);
  // Removing a black leaf leaves one path a black node short, which is the imbalance the delete
  // fixup has to repair. A red leaf would leave nothing to fix.
  ASSERT_EQ(leaf->color, RED_BLACK_TREE_BLACK);
  RedBlackTreeNode* parent = leaf->parent;
  // The link is cleared before the node is freed, so that the fixup does not follow a dangling
  // pointer.
  parent->left = nullptr;
  SMRedBlackTreeNodeFree(leaf);
  // The removed leaf had no child, so the first node argument is null. A null pointer has no
  // parent link, so the parent must be passed separately.
  RedBlackTreeDeleteFixup(&root, nullptr, parent);
  auto shape = ktr::test::inspect_tree(root, compare_key, key_of);
  EXPECT_EQ(shape.fault, "");
  EXPECT_EQ(shape.records.size(), 63u);

  // Null arguments are ignored.
  RedBlackTreeInsertFixup(nullptr, root);
  RedBlackTreeInsertFixup(&root, nullptr);
  RedBlackTreeDeleteFixup(nullptr, nullptr, parent);
  RedBlackTreeDeleteFixup(&root, nullptr, nullptr);
  EXPECT_EQ(ktr::test::inspect_tree(root, compare_key, key_of).fault, "");
  // Frees the 63 remaining nodes; the records belong to the vector.
  RedBlackTreeDelete(&root, nullptr, nullptr);
}

}  // namespace
