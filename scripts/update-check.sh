#!/usr/bin/env bash
# A local stand-in for the cloud service's release endpoints, to check the installed program's
# updates by hand (root only: it uses a private network and mount namespace). Not part of the
# test suite.
#
#   scripts/update-check.sh up DIR
#       Makes DIR/keys/test.pub (build with -DVESK_UPDATE_PUBLIC_KEY_FILE=DIR/keys/test.pub) and
#       DIR/keys/other.pem (a key Vesk does not trust), a test CA, and a namespace in which
#       cloud.vesk.halvendrik.app is 127.0.0.1 with an HTTPS service on port 443, the test CA is
#       trusted, and an X server (DISPLAY :95) with a tray and a session bus run.
#   scripts/update-check.sh in DIR COMMAND...
#       Runs COMMAND in the namespace with HOME=DIR/home and TMPDIR=DIR/tmp; for example
#       `cmake --install build/x --prefix DIR/home/.local` first, then `in DIR DIR/home/.local/bin/vesk`.
#   scripts/update-check.sh publish DIR BUILD-FOLDER VERSION BUILD MINIMUM [KEY.pem]
#       Serves BUILD-FOLDER's install folder as the update archive, with a manifest signed by
#       KEY (default the test key). DIR/site/files/ holds the archives (edit one to tamper with it).
#   scripts/update-check.sh notes DIR FILE.json
#       Serves FILE as the release notes list.
#   scripts/update-check.sh down DIR
#       Ends what `up` started. DIR/site/requests.log lists the requests the service answered.
set -euo pipefail
command=$1 dir=$(realpath -m "$2")
shift 2
host=cloud.vesk.halvendrik.app
here=$(dirname "$(realpath "$0")")

inside() {
  exec nsenter -t "$(cat "$dir/ns.pid")" -n -m env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    HOME="$dir/home" DISPLAY=:95 DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/bus" XDG_RUNTIME_DIR="$dir/run" \
    TMPDIR="$dir/tmp" LANG=C.UTF-8 "$@"
}

sign() {  # KEY VERSION BUILD MINIMUM URL SHA256
  local payload
  payload=$(mktemp)  # openssl signs a raw input only from a file
  printf '{"version": "%s", "build": %s, "minimumBuild": %s, "publishedAt": "%s", "downloadURL": "%s", "sha256": "%s", "notes": {"en": "Vesk %s."}}' \
    "$2" "$3" "$4" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$5" "$6" "$2" >"$payload"
  printf '{"payload": "%s", "signature": "%s"}\n' "$(base64 -w0 "$payload")" \
    "$(openssl pkeyutl -sign -inkey "$1" -rawin -in "$payload" | base64 -w0)"
  rm -f "$payload"
}

case $command in
  up)
    mkdir -p "$dir"/{keys,tls,site/files,run,tmp,home} && chmod 700 "$dir/run"
    cd "$dir"
    for key in test other; do
      [[ -f keys/$key.pem ]] || openssl genpkey -algorithm ed25519 -out keys/$key.pem
      openssl pkey -in keys/$key.pem -pubout -outform DER | tail -c 32 | base64 >keys/$key.pub
    done
    if [[ ! -f tls/server.pem ]]; then
      openssl req -x509 -newkey rsa:2048 -nodes -keyout tls/ca.key -out tls/ca.pem -days 7 -subj "/CN=Vesk update check CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
      openssl req -newkey rsa:2048 -nodes -keyout tls/server.key -out tls/server.csr -subj "/CN=$host" 2>/dev/null
      printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' $host >tls/ext
      openssl x509 -req -in tls/server.csr -CA tls/ca.pem -CAkey tls/ca.key -CAcreateserial -out tls/server.pem \
        -days 7 -extfile tls/ext 2>/dev/null
    fi
    cat /etc/ssl/certs/ca-certificates.crt tls/ca.pem >tls/bundle.crt
    printf '127.0.0.1 localhost\n127.0.0.1 %s\n' $host >hosts
    [[ -f site/latest.json ]] || echo '{}' >site/latest.json
    [[ -f site/notes.json ]] || echo '[]' >site/notes.json
    unshare -n -m --propagation private sh -c '
      ip link set lo up
      mount --bind "$1/tls/bundle.crt" /etc/ssl/certs/ca-certificates.crt
      mount --bind "$1/hosts" /etc/hosts
      exec sleep infinity' sh "$dir" &
    echo $! >ns.pid
    sleep 1
    inside sh -c '
      d=$1
      setsid python3 "$2/update-check/serve.py" "$d/site" "$d/tls/server.pem" "$d/tls/server.key" >"$d/serve.log" 2>&1 </dev/null &
      echo $! >"$d/pids"
      setsid Xvfb :95 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
      echo $! >>"$d/pids"
      for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
      setsid trayer --edge top --align right --widthtype request --height 28 --transparent false --tint 0x303030 \
        --SetDockType true >/dev/null 2>&1 </dev/null &
      echo $! >>"$d/pids"
      setsid dbus-daemon --session --address="unix:path=$d/run/bus" --nofork >/dev/null 2>&1 </dev/null &
      echo $! >>"$d/pids"' sh "$dir" "$here"
    ;;
  in) inside "$@" ;;
  publish)
    build=$1 version=$2 number=$3 minimum=$4 key=${5:-$dir/keys/test.pem}
    stage=$(mktemp -d)
    cmake --install "$build" --prefix "$stage" --strip >/dev/null
    tar -C "$stage/lib/vesk" --owner=0 --group=0 --numeric-owner -czf "$dir/site/files/Vesk-$version.tar.gz" .
    rm -rf "$stage"
    sha=$(sha256sum "$dir/site/files/Vesk-$version.tar.gz" | cut -d' ' -f1)
    sign "$key" "$version" "$number" "$minimum" "https://$host/files/Vesk-$version.tar.gz" "$sha" >"$dir/site/latest.json"
    echo "update-check: serving $version (build $number, minimum $minimum), SHA-256 $sha"
    ;;
  notes) cp "$1" "$dir/site/notes.json" ;;
  down)
    [[ -f $dir/pids ]] && kill $(cat "$dir/pids") 2>/dev/null || true
    [[ -f $dir/ns.pid ]] && kill "$(cat "$dir/ns.pid")" 2>/dev/null || true
    rm -f "$dir/pids" "$dir/ns.pid"
    ;;
  *) sed -n '2,24p' "$0" >&2; exit 2 ;;
esac
