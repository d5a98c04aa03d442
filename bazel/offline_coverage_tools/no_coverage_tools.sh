#!/bin/sh
echo "coverage tools are not installed: @remote_coverage_tools is an offline stand-in" >&2
exit 1
