# Shared by the run and test commands: makes sure the Debian packages the
# build needs are installed, installing them when we may, or stopping with
# the exact command to run.
orbinex_need_packages() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null || {
      echo "Could not install:$missing" >&2
      exit 1
    }
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    echo "Installing:$missing"
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null || exit 1
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install$missing" >&2
    exit 1
  fi
}

# nasm assembles the DOS port helper the program carries (platform/orbiport.asm)
# and, in the tests, the DOS test doors.
ORBINEX_BUILD_PACKAGES="g++ cmake make pkg-config nasm libncurses-dev libtelnet-dev libssh-dev libwebsockets-dev libgtest-dev libgmock-dev nlohmann-json3-dev"
# What the starter board's outside programs run: the transfers (lrzsz) and
# the archive viewer VIEWARC.BAT (bsdtar from libarchive-tools, arc); DOS
# doors and a DOS remote shell run in DOSBox.
ORBINEX_RUN_PACKAGES="lrzsz libarchive-tools arc dosbox"
# Callers in a web browser are tested in headless Chromium, with a font that
# has the PC's line drawing; callers' own programs in a terminal (tmux):
# inetutils telnet (telnet), netkit's (telnet-ssl), PuTTY's plink
# (putty-tools), OpenSSH, socat, and a BBS client in Python.
ORBINEX_TEST_PACKAGES="libbenchmark-dev $ORBINEX_RUN_PACKAGES telnet telnet-ssl putty-tools python3 tmux openssh-client socat chromium fonts-dejavu-core"

# The web page's scripts (xterm.js and its addons, zmodem.js) from the npm
# registry, at the versions web/package-lock.json pins, into web/node_modules,
# where the build takes them from. npm comes from Debian's package where the
# machine has none. Nothing is fetched when the installed ones match the
# lockfile.
orbinex_need_web_modules() {
  web="$1/web"
  if cmp -s "$web/package-lock.json" "$web/node_modules/.orbinex-lock" 2>/dev/null; then
    return 0
  fi
  command -v npm >/dev/null 2>&1 || orbinex_need_packages npm
  echo "Installing the web page's scripts (npm ci in $web)"
  (cd "$web" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) || {
    echo "Could not install the web page's scripts" >&2
    exit 1
  }
  cp "$web/package-lock.json" "$web/node_modules/.orbinex-lock"
}
