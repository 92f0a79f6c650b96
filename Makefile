# The two set-up commands of the README: `make run` and `make test`.
.PHONY: all setup front host build run test bench clean

all: build

setup:
	scripts/setup

# The front end is built again only when one of its inputs is newer than the last build's page
# (a failed build leaves no page behind, so it is never taken for a finished one). Folders count
# too: a removed file changes its folder's time.
FRONT_INPUTS := $(shell find app -path app/dist -prune -o -print) \
	vite.config.ts tsconfig.json package.json package-lock.json
FRONT_OUTPUT := app/dist/index.html

front: $(FRONT_OUTPUT)

$(FRONT_OUTPUT): $(FRONT_INPUTS) | setup
	npm run build

# CMake's own build is incremental and configures itself again when its files change. A new
# build folder uses Ninja, whose check of an unchanged tree takes a second (make's takes many).
host: front
	test -f build/CMakeCache.txt || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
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
