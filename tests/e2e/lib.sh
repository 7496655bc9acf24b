# Shared by the end-to-end scripts: skipping, failing, and a scratch folder removed at the end.
skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed"
}
# $work: a fresh folder, removed at the end; commands put in $on_exit run before that.
on_exit=""
work=$(mktemp -d /tmp/quillmar-e2e-XXXXXX) || fail "no scratch folder"
trap 'eval "$on_exit"; chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT

# From an strace log (-y) of every call of the traced names, the calls on the way to a write in
# the folder $2, each as its name and its number among the logged calls of that name (as strace
# counts them for inject's when=): opens for writing (the folder's too, which is locked and
# synced), its locking, writes, syncs, renames, unlinks, and the closes of what those opens opened
# (but the lock's). Temporary files have names no one can know ahead, so the log is not narrowed
# to paths (strace -P) but read for the folder's. Listing the folder (to remove stale temporary
# files) is no step of a write.
write_calls() {
  awk -v folder="$2" '
  {
    name = $1; sub(/\(.*/, "", name)
    n = ++count[name]
    if (index($0, folder) == 0 || ($0 ~ /O_DIRECTORY/ && $0 ~ /O_NONBLOCK/)) next
    write = 0
    if (name == "openat") {
      if ($0 ~ /O_WRONLY|O_RDWR|O_CREAT|O_DIRECTORY/ && match($0, /= [0-9]+/)) {
        open_fd[substr($0, RSTART + 2, RLENGTH - 2)] = 1
        write = 1
      }
    } else if (name == "close") {
      fd = $0; sub(/^close\(/, "", fd); sub(/<.*/, "", fd)
      if (fd in open_fd) { write = 1; delete open_fd[fd] }
    } else if (name == "flock" && $0 ~ /LOCK_EX/) {
      # The folder opened for its lock: taking the lock is a step, giving it back by closing is not.
      fd = $0; sub(/^flock\(/, "", fd); sub(/<.*/, "", fd)
      delete open_fd[fd]
      write = 1
    } else if (name == "pwrite64" || name == "fsync" || name == "rename" || name == "unlink") {
      write = 1
    }
    if (write) print name, n
  }' "$1"
}
