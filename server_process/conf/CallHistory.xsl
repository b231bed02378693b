<?xml version="1.0" encoding="UTF-8"?>
<!-- The call history page: placed, missed and received calls, each list in its order. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="DirectoryPage.xsl"/>
  <xsl:variable name="pageTitle">Call History</xsl:variable>

  <xsl:template match="QXCallHistory" mode="content">
    <xsl:call-template name="callList">
      <xsl:with-param name="heading">Placed Calls</xsl:with-param>
      <xsl:with-param name="type">DialedCalls</xsl:with-param>
    </xsl:call-template>
    <xsl:call-template name="callList">
      <xsl:with-param name="heading">Missed Calls</xsl:with-param>
      <xsl:with-param name="type">MissedCalls</xsl:with-param>
    </xsl:call-template>
    <xsl:call-template name="callList">
      <xsl:with-param name="heading">Received Calls</xsl:with-param>
      <xsl:with-param name="type">ReceivedCalls</xsl:with-param>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="callList">
    <xsl:param name="heading"/>
    <xsl:param name="type"/>
    <h2 align="left"><xsl:value-of select="$heading"/></h2>
    <xsl:call-template name="entries">
      <xsl:with-param name="entries" select="Entry[CallType = $type]"/>
    </xsl:call-template>
  </xsl:template>
</xsl:stylesheet>
