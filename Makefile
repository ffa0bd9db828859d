# The two ways in: `make run` builds, installs and starts Vesk, `make test` builds and runs the
# tests. Both install the packages they need first (scripts/setup.sh): `make run` and
# `make install` only what building and running Vesk needs, `make test` and `make bench` also
# what the tests and benchmarks need.
.PHONY: setup build run test bench install uninstall update-archive clean

programs := vesk vesk-widgets vesk-hook
PREFIX ?= $(HOME)/.local

setup:
	./scripts/setup.sh

# Only the three programs: the benchmarks (and the library they need) are `make bench`'s.
build:
	./scripts/setup.sh run
	cmake --preset release -DVESK_BUILD_BENCH=OFF
	cmake --build --preset release --target $(programs)

# The installed program, so the hook, the status line, the vesk: handler and the login item
# name paths that stay valid (a run from the build folder installs none of them).
run: install
	"$(PREFIX)/lib/vesk/bin/vesk"

test: setup
	cmake --preset test
	cmake --build --preset test
	./scripts/run-tests.sh build/test

bench: setup
	cmake --preset release
	cmake --build --preset release
	./scripts/run-bench.sh build/release

# Optimised programs, stripped of their debugging information.
install: build
	cmake --install build/release --prefix "$(PREFIX)" --strip

# What `make install` put under PREFIX (give the same PREFIX) and the login entries starting a
# program from there, and nothing else; it stops while Claude Code or Codex still runs Vesk's
# hook from there, or a Vesk program runs from there.
uninstall:
	./scripts/uninstall.sh "$(PREFIX)"

# The update artefact: a tarball of the install folder's contents, and its SHA-256 for the
# signed manifest.
update-archive: build
	rm -rf build/update-stage
	cmake --install build/release --prefix $(CURDIR)/build/update-stage --strip
	tar -C build/update-stage/lib/vesk --owner=0 --group=0 --numeric-owner -czf build/Vesk.tar.gz .
	sha256sum build/Vesk.tar.gz

clean:
	rm -rf build
