// Linked into every program of the ThreadSanitizer build. OpenCV's thread pool is TBB, which is
// not instrumented: the sanitizer cannot see how the pool hands work over, so on a machine with
// several cores it reports the pool's own bookkeeping (and the thread-local storage its workers
// leave) as races. OpenCV's calls run on the calling thread instead, where the sanitizer sees
// every access our threads make to the pictures they share.

#include <opencv2/core/utility.hpp>

namespace {

const bool SERIAL_OPENCV = [] {
    cv::setNumThreads(0);
    return true;
}();

} // namespace
