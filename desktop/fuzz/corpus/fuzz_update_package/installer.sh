#!/bin/sh
echo kur
