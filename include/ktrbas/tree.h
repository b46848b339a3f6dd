/* Red-black tree: an ordered, balanced set of caller-owned records.
 *
 * A tree is one root pointer owned by its user (NULL when empty). The tree
 * stores only pointers to the caller's records and never frees them; all
 * ordering comes from the comparison function passed to every call. There
 * is no lock inside: each user guards its tree with a lock of its own. */
#ifndef KTRBAS_TREE_H
#define KTRBAS_TREE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Node colours. A NULL child counts as black. */
#define RED_BLACK_TREE_BLACK 0u
#define RED_BLACK_TREE_RED 1u

/* Orders of RedBlackTreeDataWalk. */
#define RED_BLACK_TREE_WALK_NODE 0u       /* the given node only */
#define RED_BLACK_TREE_WALK_ASCENDING 1u  /* left subtree, node, right subtree */
#define RED_BLACK_TREE_WALK_DESCENDING 2u /* right subtree, node, left subtree */
#define RED_BLACK_TREE_WALK_FIND 3u       /* search, the function is the comparison */
#define RED_BLACK_TREE_WALK_GUIDED 4u     /* node first; the sign picks the side */

/* One node: 20 bytes on i386. */
typedef struct RedBlackTreeNode {
  struct RedBlackTreeNode* left;   /* left child or NULL */
  struct RedBlackTreeNode* right;  /* right child or NULL */
  struct RedBlackTreeNode* parent; /* parent, NULL at the root */
  void* data;                      /* the caller's record */
  u32 color;                       /* RED_BLACK_TREE_RED or RED_BLACK_TREE_BLACK */
} __attribute__((packed, aligned(4))) RedBlackTreeNode;

/* compare(key, data): 0 when the key equals the record's key, negative when
 * the key orders before the record, positive when after it. Walks call their
 * function the same way: 0 stops the walk and selects the record; the key is
 * passed through untouched, so a walk may use it for state of its own. */
typedef s32 (*RedBlackTreeCompareFunc)(const void* key, const void* data);

/* Called for every record before its node is freed; the result is ignored. */
typedef s32 (*RedBlackTreeDeleteFunc)(void* context, void* data);

/* Set the root to NULL (a NULL address is ignored). */
KTRBAS_API void RedBlackTreeAttach(RedBlackTreeNode** root);
/* Set the root to NULL; nodes are not freed (call RedBlackTreeDelete first). */
KTRBAS_API void RedBlackTreeDetach(RedBlackTreeNode** root);
/* TRUE when the tree is empty. */
KTRBAS_API booln RedBlackTreeIsEmpty(RedBlackTreeNode* root);

/* 0; 258 when a record with an equal key exists; 271 for a NULL argument;
 * 272 when no node can be allocated. A failed insert leaves the tree as it was. */
KTRBAS_API s32 RedBlackTreeDataInsert(RedBlackTreeNode** root, void* data, const void* key,
                                      RedBlackTreeCompareFunc compare);
/* 0; 256 when no record has an equal key; 271 for a NULL argument. The
 * removed record is not freed. */
KTRBAS_API s32 RedBlackTreeDataDelete(RedBlackTreeNode** root, const void* key,
                                      RedBlackTreeCompareFunc compare);
/* Put newData in the node whose record equals key and return the old record;
 * NULL when there is none or an argument is NULL. newData must compare equal. */
KTRBAS_API void* RedBlackTreeDataReplace(RedBlackTreeNode** root, void* newData, const void* key,
                                         RedBlackTreeCompareFunc compare);
/* The record selected by a walk of the given order, or NULL. Takes the root
 * pointer itself. NULL root, key or function, or an order above 4: NULL. */
KTRBAS_API void* RedBlackTreeDataWalk(RedBlackTreeNode* root, const void* key,
                                      RedBlackTreeCompareFunc function, u32 order);
/* Free every node, calling callback(context, record) first when callback is
 * not NULL; the root ends NULL. */
KTRBAS_API void RedBlackTreeDelete(RedBlackTreeNode** root, void* context,
                                   RedBlackTreeDeleteFunc callback);

/* Node-level operations. */
KTRBAS_API RedBlackTreeNode* SMRedBlackTreeNodeFind(RedBlackTreeNode* node, const void* key,
                                                    RedBlackTreeCompareFunc compare);
KTRBAS_API RedBlackTreeNode* SMRedBlackTreeNodeAlloc(RedBlackTreeNode* parent, void* data);
KTRBAS_API void SMRedBlackTreeNodeFree(RedBlackTreeNode* node);
KTRBAS_API void RedBlackTreeRotateLeft(RedBlackTreeNode** root, RedBlackTreeNode* node);
KTRBAS_API void RedBlackTreeRotateRight(RedBlackTreeNode** root, RedBlackTreeNode* node);
KTRBAS_API void RedBlackTreeInsertFixup(RedBlackTreeNode** root, RedBlackTreeNode* node);
KTRBAS_API void RedBlackTreeDeleteFixup(RedBlackTreeNode** root, RedBlackTreeNode* x,
                                        RedBlackTreeNode* xParent);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TREE_H */
