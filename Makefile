# The two ways in: `make run` builds and starts Vesk, `make test` builds and runs the tests.
# Both install what they need first (scripts/setup.sh).
.PHONY: setup build run test bench install clean

programs := vesk vesk-widgets vesk-hook

setup:
	./scripts/setup.sh

# Only the three programs: the benchmarks are built by `make bench`.
build: setup
	cmake --preset release
	cmake --build --preset release --target $(programs)

run: build
	./build/release/vesk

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
	cmake --install build/release --prefix $(or $(PREFIX),$(HOME)/.local) --strip

clean:
	rm -rf build
