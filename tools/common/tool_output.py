"""The drawing scripts' way out: an output folder that is a file, or a path under it that cannot
be written, ends the script with "SCRIPT: PATH: what is wrong", as the tools name a bad input."""
import os
import sys


def run(main):
    """Runs main() and exits with its status."""
    script = os.path.basename(sys.argv[0])
    out = sys.argv[1] if len(sys.argv) > 1 else ''
    if out and not out.startswith('-') and os.path.exists(out) and not os.path.isdir(out):
        sys.exit('%s: %s: is not a folder' % (script, out))
    try:
        status = main()
    except OSError as e:
        sys.exit('%s: %s: cannot be written (%s)' % (script, e.filename, e.strerror))
    sys.exit(status)
