"""Shared by the scripts that generate committed sources: write the file, or with --check FILE
only compare FILE with what would be written and fail when they differ."""
import sys


def write_or_check(text, default_path, source):
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2], encoding="utf-8") as f:
            if f.read() != text:
                sys.exit(f"{sys.argv[2]} differs from {source}: run {sys.argv[0]}")
        return
    path = sys.argv[1] if len(sys.argv) > 1 else default_path
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
