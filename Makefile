# The two ways in: `make run` builds and starts Vesk, `make test` builds and runs the tests.
# Both install what they need first (scripts/setup.sh).
.PHONY: setup build run test bench install clean

setup:
	./scripts/setup.sh

build: setup
	cmake --preset release
	cmake --build --preset release

run: build
	./build/release/vesk

test: setup
	cmake --preset test
	cmake --build --preset test
	./scripts/run-tests.sh build/test

bench: build
	./scripts/run-bench.sh build/release

install: build
	cmake --install build/release --prefix $(or $(PREFIX),$(HOME)/.local)

clean:
	rm -rf build
