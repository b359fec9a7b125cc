/*
 * Keeps numbers 0 to 2 occupied and writes one answer through stdio, turning a write that fails
 * into an exit status.
 */
#include "standardstreams.h"

#include "appinfo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace kevrane::startup {

void openClosedStandardStreams()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number, which is this one: the ones below are open by now.
            (void)::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

int deliver(const commandline::Answer &answer)
{
    std::FILE *stream = answer.toError ? stderr : stdout;
    std::fputs(answer.text.c_str(), stream);
    // The text can sit in the stream's buffer until this flush, so a closed descriptor or full
    // disk may show only now; ferror() keeps failures from fputs().
    if (std::fflush(stream) == 0 && std::ferror(stream) == 0) {
        return answer.status;
    }
    if (!answer.toError) {
        std::fprintf(stderr, "%s: write error: %s\n", appinfo::kExecutable, std::strerror(errno));
    }
    return answer.undeliveredStatus();
}

} // namespace kevrane::startup
