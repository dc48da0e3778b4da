#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests and benchmarks: its own
# folder, a local port, run as a non-root user, stopped on request.
#
#   pg-test-cluster.sh start DIR PORT   initialises DIR when new, starts the
#                                       server and prints the test database URI
#   pg-test-cluster.sh stop DIR         stops it (fast shutdown)
#   pg-test-cluster.sh kill DIR         stops it at once (immediate shutdown)
#
# The cluster trusts local socket logins and asks for a password over TCP;
# the database "arx_test" is made with the SQL_ASCII encoding the library needs.
set -euo pipefail

usage() {
    echo "usage: $0 start DIR PORT | stop DIR | kill DIR" >&2
    exit 2
}

bindir() {
    local dir
    dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
    if [[ -z "$dir" || ! -x "$dir/initdb" ]]; then
        echo "pg-test-cluster: PostgreSQL server binaries not found (apt-get install postgresql)" >&2
        exit 1
    fi
    echo "$dir"
}

# Runs a command as the cluster's owner: the caller, or "postgres" for root
# (the server refuses to run as root).
as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

readonly USER_NAME=arx
readonly PASSWORD=arx-test-pw
readonly DATABASE=arx_test

cmd=${1:-}
dir=${2:-}
[[ -n "$cmd" && -n "$dir" ]] || usage
bin=$(bindir)

case "$cmd" in
start)
    port=${3:-}
    [[ -n "$port" ]] || usage
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [[ $(id -u) -eq 0 ]]; then
        chown postgres: "$dir"
    fi
    if [[ ! -f "$dir/data/PG_VERSION" ]]; then
        printf '%s\n' "$PASSWORD" >"$dir/pwfile"
        [[ $(id -u) -ne 0 ]] || chown postgres: "$dir/pwfile"
        as_owner "$bin/initdb" -D "$dir/data" -U "$USER_NAME" --pwfile="$dir/pwfile" \
            --auth-local=trust --auth-host=scram-sha-256 -E SQL_ASCII --locale=C >"$dir/initdb.log"
        rm -f "$dir/pwfile"
    fi
    # No fsync: a killed server keeps every commit (the operating system
    # still holds it), only a lost machine would not.
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c max_connections=200" \
        start >/dev/null
    if ! as_owner "$bin/psql" -h "$dir" -p "$port" -U "$USER_NAME" -d postgres -tAq \
        -c "SELECT 1 FROM pg_database WHERE datname = '$DATABASE'" | grep -q 1; then
        as_owner "$bin/createdb" -h "$dir" -p "$port" -U "$USER_NAME" -E SQL_ASCII \
            --locale=C -T template0 "$DATABASE"
    fi
    echo "postgresql://$USER_NAME:$PASSWORD@127.0.0.1:$port/$DATABASE"
    ;;
stop | kill)
    [[ -f "$dir/data/PG_VERSION" ]] || exit 0
    mode=fast
    [[ "$cmd" == kill ]] && mode=immediate
    as_owner "$bin/pg_ctl" -D "$dir/data" -m "$mode" -w stop >/dev/null 2>&1 || true
    ;;
*)
    usage
    ;;
esac
