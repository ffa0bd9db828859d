# The two ways in: `make run` builds, installs and starts Vesk, `make test` builds and runs the
# tests. Both install what they need first (scripts/setup.sh).
.PHONY: setup build run test bench install update-archive clean

programs := vesk vesk-widgets vesk-hook
PREFIX ?= $(HOME)/.local

setup:
	./scripts/setup.sh

# Only the three programs: the benchmarks are built by `make bench`.
build: setup
	cmake --preset release
	cmake --build --preset release --target $(programs)

# The installed program, so the hook, the status line, the vesk: handler and the login item
# name paths that stay valid (a run from the build folder installs none of them).
run: install
	$(PREFIX)/lib/vesk/bin/vesk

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
	cmake --install build/release --prefix $(PREFIX) --strip

# The update artefact: a tarball of the install folder's contents, and its SHA-256 for the
# signed manifest.
update-archive: build
	rm -rf build/update-stage
	cmake --install build/release --prefix $(CURDIR)/build/update-stage --strip
	tar -C build/update-stage/lib/vesk --owner=0 --group=0 --numeric-owner -czf build/Vesk.tar.gz .
	sha256sum build/Vesk.tar.gz

clean:
	rm -rf build
