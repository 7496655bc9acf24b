"""The page's figures for `make bench`: builds the page from the build's data (web/build.sh) and
measures it in headless chromium (web_bench.mjs), printing one JSON record per figure. Without
emscripten, node, chromium or puppeteer-core it prints one record saying so.

    web_bench.py BUILD_DIR"""

import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TESTS = os.path.join(ROOT, "tests", "web")


def not_measured(why):
    print(json.dumps({"figure": "Page in headless chromium", "measured": "not measured (%s)" % why,
                      "goal": "-", "passed": None}))
    sys.exit(0)


def main():
    build = os.path.abspath(sys.argv[1])
    for tool, package in (("em++", "emscripten"), ("node", "nodejs")):
        if not shutil.which(tool):
            not_measured("no %s: tools/install-deps web" % package)
    if not os.path.exists(os.environ.get("QUILLMAR_CHROMIUM", "/usr/bin/chromium")):
        not_measured("no chromium: tools/install-deps web")
    if not os.path.isdir(os.path.join(TESTS, "node_modules", "puppeteer-core")):
        if not shutil.which("npm") or subprocess.run(
                ["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"], cwd=TESTS,
                stdout=sys.stderr).returncode != 0:
            not_measured("puppeteer-core could not be fetched from the npm registry")
    site = os.path.join(build, "web-site")
    subprocess.run([os.path.join(ROOT, "web", "build.sh"), build, site,
                    os.path.join(build, "web-objects")], check=True, stdout=sys.stderr)
    subprocess.run(["node", os.path.join(HERE, "web_bench.mjs"), site], check=True)


if __name__ == "__main__":
    main()
