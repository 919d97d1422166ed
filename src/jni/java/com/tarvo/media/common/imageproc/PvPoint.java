package com.tarvo.media.common.imageproc;

/** A point in pixels of the picture. */
public final class PvPoint {
  public int x;
  public int y;
}
