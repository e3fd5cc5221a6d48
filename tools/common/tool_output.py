"""The drawing scripts' way out: an output folder that is a file or cannot be made, a file that
cannot be written, or a standard output that cannot be written ends the script with one line,
"SCRIPT: PATH: what is wrong (the system's reason)", and a non-zero exit, as the tools name a bad
input."""
import errno
import os
import sys


class _StandardOutputError(Exception):
    def __init__(self, error):
        super().__init__(error)
        self.error = error or errno.EIO


class _StandardOutput:
    """Standard output, whose failures (a full device, a closed stream) are told apart from the
    files' failures."""

    def __init__(self, stream):
        self.stream = stream

    def write(self, text):
        if self.stream is None:  # started without a standard output
            raise _StandardOutputError(errno.EBADF)
        try:
            return self.stream.write(text)
        except OSError as e:
            raise _StandardOutputError(e.errno) from None

    def flush(self):
        if self.stream is None:
            return
        try:
            self.stream.flush()
        except OSError as e:
            raise _StandardOutputError(e.errno) from None


def write_file(path, data):
    """Writes data as the file path; a failure to open, write or close it names the path."""
    try:
        with open(path, 'wb') as f:
            f.write(data)
    except OSError as e:
        raise OSError(e.errno, e.strerror, path) from None


class _FolderError(OSError):
    pass


def make_folder(path):
    """Makes the folder path and its missing parents; a failure names the folder."""
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as e:
        raise _FolderError(e.errno, e.strerror, e.filename or path) from None


def run(main):
    """Runs main() and exits with its status."""
    script = os.path.basename(sys.argv[0])
    out = sys.argv[1] if len(sys.argv) > 1 else ''
    if out and not out.startswith('-') and os.path.exists(out) and not os.path.isdir(out):
        sys.exit('%s: %s: is not a folder' % (script, out))
    sys.stdout = _StandardOutput(sys.stdout)
    try:
        status = main()
        sys.stdout.flush()
    except _StandardOutputError as e:
        # What the stream still holds goes nowhere, so that the interpreter's last flush passes.
        if sys.stdout.stream is not None:
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.stream.fileno())
        sys.stdout = sys.__stdout__
        sys.exit('%s: standard output: cannot be written (%s)' % (script, os.strerror(e.error)))
    except _FolderError as e:
        if os.path.exists(e.filename) and not os.path.isdir(e.filename):
            sys.exit('%s: %s: is not a folder' % (script, e.filename))
        sys.exit('%s: %s: cannot be made (%s)' % (script, e.filename, e.strerror))
    except OSError as e:
        sys.exit('%s: %s: cannot be written (%s)' % (script, e.filename, e.strerror))
    sys.exit(status)
