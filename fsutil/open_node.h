// Owns an open node of the file-system port and closes it; another can take its place.
#pragma once

#include "fsutil/file_system.h"

namespace tarn::fsutil {

class OpenNode {
 public:
  explicit OpenNode(FileSystem& fs, NodeHandle node = kNoNode) : fs_(fs), node_(node) {}
  OpenNode(const OpenNode&) = delete;
  OpenNode& operator=(const OpenNode&) = delete;
  ~OpenNode() { reset(kNoNode); }

  NodeHandle get() const { return node_; }
  explicit operator bool() const { return node_ != kNoNode; }
  // Closes the node held, if any, and holds `node`.
  void reset(NodeHandle node) {
    if (node_ != kNoNode) fs_.close(node_);
    node_ = node;
  }
  // Gives up the node without closing it.
  NodeHandle release() {
    const NodeHandle node = node_;
    node_ = kNoNode;
    return node;
  }

 private:
  FileSystem& fs_;
  NodeHandle node_;
};

}  // namespace tarn::fsutil
