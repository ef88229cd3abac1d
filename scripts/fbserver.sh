#!/usr/bin/env bash
# A private Firebird server for tests and trials, run from a folder of its
# own: its own firebird.conf, security database, lock and temporary folders.
# It listens on 127.0.0.1 only, on a free port, and is a plain child process
# (no service manager, no system-wide setting is touched).
#
#   eval "$(scripts/fbserver.sh start [DIR])"   # starts; prints the environment
#   scripts/fbserver.sh env [DIR]               # prints it again
#   scripts/fbserver.sh stop [DIR]              # stops it and removes DIR
#
# DIR defaults to $FBSERVER_DIR, and for start to a new temporary folder.
# The environment printed:
#   FBSERVER_DIR            the private folder
#   FBSERVER_HOST           127.0.0.1/PORT, ready for HOST/PORT:PATH names
#   FBSERVER_USER           SYSDBA
#   FBSERVER_PASSWORD_FILE  a file whose first line is SYSDBA's password
# Catalogues for the server can be made in $FBSERVER_DIR/data.
set -euo pipefail

SYS_ROOT=/usr/lib/x86_64-linux-gnu/firebird/3.0
SERVER=/usr/sbin/firebird
SYS_SECURITY=/var/lib/firebird/3.0/system/security3.fdb
SECURITY_SQL=/usr/share/firebird/3.0/security.sql

die() { echo "fbserver.sh: $*" >&2; exit 1; }

print_env() {
    local dir=$1
    [ -f "$dir/port" ] || die "no server in $dir"
    echo "export FBSERVER_DIR='$dir'"
    echo "export FBSERVER_HOST='127.0.0.1/$(cat "$dir/port")'"
    echo "export FBSERVER_USER='SYSDBA'"
    echo "export FBSERVER_PASSWORD_FILE='$dir/password'"
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

listening() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Whether process $1 is a running server: a killed server stays a zombie
# until its parent reaps it, and kill -0 still finds that; a pid left in the
# folder may since belong to another program.
alive() {
    local state
    state=$(sed -E 's/^[0-9]+ \(.*\) ([A-Za-z]).*/\1/' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ] &&
        [ "$(readlink -f "/proc/$1/exe" 2>/dev/null)" = "$(readlink -f "$SERVER")" ]
}

# Runs isql-fb embedded with the private configuration.
private_isql() {
    local dir=$1
    shift
    FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" isql-fb -q "$@"
}

make_security_db() {
    local dir=$1 password=$2
    if [ -f "$SYS_SECURITY" ] && cp "$SYS_SECURITY" "$dir/security3.fdb" 2>/dev/null; then
        :
    else
        # Built from the package's script when the system copy is not readable.
        echo "create database '$dir/security3.fdb';" | private_isql "$dir"
        private_isql "$dir" -user SYSDBA -i "$SECURITY_SQL" "$dir/security3.fdb" >/dev/null
    fi
    chmod 600 "$dir/security3.fdb"
    # The password is given on isql's standard input, never on a command line.
    printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" |
        private_isql "$dir" -user SYSDBA "$dir/security3.fdb"
}

start() {
    local dir=${1:-${FBSERVER_DIR:-}}
    [ -x "$SERVER" ] || die "$SERVER is missing; install firebird3.0-server (scripts/setup.sh)"
    if [ -z "$dir" ]; then
        dir=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-fbserver.XXXXXX")
    fi
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ -f "$dir/pid" ] && alive "$(cat "$dir/pid")"; then
        print_env "$dir"
        return
    fi
    chmod 700 "$dir"
    mkdir -p "$dir/lock" "$dir/tmp" "$dir/data"
    for f in plugins intl UDF lib firebird.msg plugins.conf; do
        ln -sfn "$SYS_ROOT/$f" "$dir/$f"
    done
    if [ ! -f "$dir/password" ]; then
        (umask 077 && head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/password" && echo >>"$dir/password")
    fi
    cat >"$dir/databases.conf" <<EOF
security.db = $dir/security3.fdb
{
    RemoteAccess = false
}
EOF
    local password
    password=$(head -n1 "$dir/password")

    local tries=0 port
    while :; do
        # A restarted server keeps its port, so that clients find it again.
        if [ $tries -eq 0 ] && [ -f "$dir/port" ]; then
            port=$(cat "$dir/port")
        else
            port=$(free_port)
        fi
        cat >"$dir/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
ServerMode = Super
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
EOF
        [ -f "$dir/security3.fdb" ] || make_security_db "$dir" "$password"
        # setsid: the server outlives this script and is not stopped by a
        # terminal's signals; `stop` ends it by its pid.
        FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" \
            setsid "$SERVER" </dev/null >"$dir/server.out" 2>&1 &
        echo $! >"$dir/pid"
        local waited=0
        while ! listening "$port"; do
            if ! alive "$(cat "$dir/pid")"; then
                break
            fi
            sleep 0.1
            waited=$((waited + 1))
            [ $waited -lt 100 ] || break
        done
        if listening "$port" && alive "$(cat "$dir/pid")"; then
            echo "$port" >"$dir/port"
            break
        fi
        kill -9 "$(cat "$dir/pid")" 2>/dev/null || true
        tries=$((tries + 1))
        # Another program may have taken the port between the choice and the start.
        [ $tries -lt 3 ] || die "the server did not start; see $dir/server.out"
    done
    print_env "$dir"
}

stop() {
    local dir=${1:-${FBSERVER_DIR:-}}
    [ -n "$dir" ] || die "no folder given and FBSERVER_DIR is not set"
    [ -d "$dir" ] || return 0
    if [ -f "$dir/pid" ]; then
        local pid
        pid=$(cat "$dir/pid")
        if alive "$pid"; then
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 50); do
                alive "$pid" || break
                sleep 0.1
            done
            kill -9 "$pid" 2>/dev/null || true
        fi
    fi
    # Only a folder this script set up is removed.
    [ -f "$dir/firebird.conf" ] && [ -f "$dir/password" ] && rm -rf "$dir"
    return 0
}

case "${1:-}" in
start) start "${2:-}" ;;
stop) stop "${2:-}" ;;
env) print_env "${2:-${FBSERVER_DIR:-}}" ;;
*) echo "usage: $0 start|stop|env [DIR]" >&2; exit 2 ;;
esac
