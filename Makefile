# The two set-up commands of the README: `make run` and `make test`.
.PHONY: all setup front host build run test bench clean

all: build

setup:
	scripts/setup

front: setup
	npm run build

host: front
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j$$(nproc)

build: host

run: build
	scripts/run-app

test: build
	scripts/test

bench: setup
	npm run bench

clean:
	rm -rf build app/dist tests/fixtures/out bench/out
